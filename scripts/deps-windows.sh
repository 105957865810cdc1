#!/usr/bin/env bash
# Installs what the 32-bit Windows cross build and its tests need, only what is missing:
# the mingw-w64 C++ cross compiler (its POSIX threads variant is the one the toolchain
# file uses), GoogleTest's sources, and Wine with its 32-bit half to run the tests.
# 32-bit Windows programs need the i386 architecture of Debian for wine32; that is added
# here and only here, never for the ordinary build (scripts/deps.sh does not call this).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

updated=0
update_once() {
  if [ "$updated" -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
}

install_missing() {
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "deps-windows: installing ${missing[*]}"
  update_once
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The cross compilers and the host tools the build runs.
install_missing cmake ninja-build gcc-mingw-w64-i686 g++-mingw-w64-i686 mingw-w64-i686-dev \
  libgtest-dev googletest

# Wine for the tests: the 64-bit loader comes with wine, the 32-bit one with wine32:i386.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "deps-windows: adding the i386 architecture for wine32"
  $SUDO dpkg --add-architecture i386
  updated=0
fi
install_missing wine wine32:i386

# The tests run Wine in a Simplified Chinese locale, so that the programs see the ANSI
# code page 936 that the client is built for (Wine takes it from the Unix locale).
install_missing locales
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "deps-windows: generating the zh_CN.UTF-8 locale"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

echo "deps-windows: all packages present"
