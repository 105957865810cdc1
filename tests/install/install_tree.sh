#!/usr/bin/env bash
# install_tree.sh BUILD_DIR WITH_GUI(1|0)
# cmake --install into a scratch prefix, and again with DESTDIR: the tree is laid out
# as the install rules say, the programs run from it, and the desktop entry and the
# AppStream metainfo pass their validators.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1 gui=$2
id=org.corvane.Corvane

expected=(
  bin/corvane-cli bin/corvane-service
  share/bash-completion/completions/corvane-cli
  share/zsh/vendor-completions/_corvane-cli
  share/man/man1/corvane-cli.1
  share/doc/corvane/README.md share/doc/corvane/CHANGELOG.md share/doc/corvane/copyright
)
if [ "$gui" = 1 ]; then
  expected+=(
    bin/corvane
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/corvane/translations/corvane_en.qm
  )
  if command -v rsvg-convert >/dev/null; then
    for size in 16 22 24 32 48 64 128 256; do expected+=(share/icons/hicolor/${size}x${size}/apps/$id.png); done
  fi
fi

check_tree() {  # root, label
  local root=$1 label=$2 f
  for f in "${expected[@]}"; do
    [ -e "$root/$f" ] || fail "$label: $f is missing"
  done
  pass "$label: ${#expected[@]} files where expected"
  local v; v=$("$root/bin/corvane-cli" --version) && pass "$label: installed $v" || fail "$label: corvane-cli --version"
  [ -x "$root/bin/corvane-service" ] && "$root/bin/corvane-service" --version >/dev/null ||
    fail "$label: corvane-service --version"
  if [ "$gui" = 1 ]; then
    if command -v desktop-file-validate >/dev/null; then
      desktop-file-validate "$root/share/applications/$id.desktop" >"$scratch/v" 2>&1 && [ ! -s "$scratch/v" ] &&
        pass "$label: desktop-file-validate" || fail "$label: desktop-file-validate: $(cat "$scratch/v")"
    else
      fail "desktop-file-validate is not installed (desktop-file-utils)"
    fi
    if command -v appstreamcli >/dev/null; then
      appstreamcli validate --no-net --no-color "$root/share/metainfo/$id.metainfo.xml" >"$scratch/v" 2>&1 &&
        pass "$label: appstreamcli validate" || fail "$label: appstreamcli validate: $(cat "$scratch/v")"
    else
      fail "appstreamcli is not installed (appstream)"
    fi
    # The desktop entry names the installed program and icon.
    grep -qx "Exec=corvane" "$root/share/applications/$id.desktop" || fail "$label: Exec is not corvane"
    grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "$label: Icon is not $id"
    if command -v file >/dev/null && [ -e "$root/share/icons/hicolor/48x48/apps/$id.png" ]; then
      file "$root/share/icons/hicolor/48x48/apps/$id.png" | grep -q "48 x 48" || fail "$label: the 48x48 icon is not 48 x 48"
    fi
  fi
}

# A prefix given on the command line.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/log" 2>&1 || fail "cmake --install --prefix: $(tail -5 "$scratch/log")"
check_tree "$scratch/prefix" "--prefix"

# A staged install: DESTDIR in front of the configured prefix.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$scratch/stage cmake --install "$build" >"$scratch/log" 2>&1 || fail "DESTDIR=... cmake --install: $(tail -5 "$scratch/log")"
check_tree "$scratch/stage$prefix" "DESTDIR"
finish
