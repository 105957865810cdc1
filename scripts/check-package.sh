#!/usr/bin/env bash
# check-package.sh corvane_VERSION_ARCH.deb
# Looks inside the Debian package without installing it: its control fields and
# contents, then an extracted copy whose corvane-cli and corvane-service must run and
# whose desktop entry and AppStream metainfo must pass their validators.
set -uo pipefail
deb=${1:?usage: check-package.sh PACKAGE.deb}
[ -f "$deb" ] || { echo "check-package: no file $deb" >&2; exit 2; }

failures=0
fail() { echo "check-package: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-package: ok: $*"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvane-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
id=org.corvane.Corvane

echo "== dpkg-deb --info $deb"
dpkg-deb --info "$deb" | tee "$scratch/info" || fail "dpkg-deb --info"
depends=$(sed -n 's/^ Depends: //p' "$scratch/info")
# The libraries dpkg-shlibdeps found, and the font declared by hand.
for need in libqt6widgets6 libqt6svg6 libcurl4 libpcre2-16-0 libsqlite3-0 libunicorn2 libreadline8 \
            "fonts-wqy-microhei | fonts-noto-cjk"; do
  case ", $depends," in
    *"$need"*) ;;
    *) fail "Depends lacks $need: $depends" ;;
  esac
done
[ $failures -eq 0 ] && pass "Depends names Qt, libcurl, PCRE2, SQLite, Unicorn, readline and a CJK font"

echo "== dpkg-deb --contents $deb"
dpkg-deb --contents "$deb" | tee "$scratch/contents" | awk '{print $1, $6}' | sed 's/^/  /'
for f in ./usr/bin/corvane ./usr/bin/corvane-cli ./usr/bin/corvane-service \
         ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
         ./usr/share/bash-completion/completions/corvane-cli ./usr/share/zsh/vendor-completions/_corvane-cli \
         ./usr/share/man/man1/corvane-cli.1 ./usr/share/doc/corvane/copyright \
         ./usr/share/corvane/translations/corvane_en.qm; do
  awk '{print $6}' "$scratch/contents" | grep -qx -- "$f" || fail "the package lacks $f"
done
# Programs are root's and executable; nothing else is.
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && ($1 !~ /^-rwxr-xr-x$/ || $2 != "root/root") {print}' "$scratch/contents" |
  grep -q . && fail "a program is not root-owned rwxr-xr-x"
awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 ~ /x/ {print}' "$scratch/contents" | grep -q . &&
  fail "a data file is executable"

echo "== extracted into $scratch/root"
dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x"
root=$scratch/root
version=$(dpkg-deb --field "$deb" Version)
for program in corvane-cli corvane-service; do
  out=$("$root/usr/bin/$program" --version 2>&1)
  status=$?
  case $status:$out in
    "0:$program ${version%-*}"*) pass "$out" ;;
    *) fail "$program --version: exit $status, '$out' (package version $version)" ;;
  esac
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/corvane" --version 2>&1) &&
  [ "$out" = "$("$root/usr/bin/corvane-cli" --version | sed 's/^corvane-cli/corvane/')" ] &&
  pass "$out" || fail "corvane --version: '$out'"
# Stripped, not the build's copies with their debug information.
if command -v file >/dev/null; then
  file "$root/usr/bin/corvane-cli" | grep -q "not stripped" && fail "corvane-cli is not stripped"
fi

desktop-file-validate "$root/usr/share/applications/$id.desktop" >"$scratch/v" 2>&1 && [ ! -s "$scratch/v" ] &&
  pass "desktop-file-validate" || fail "desktop-file-validate: $(cat "$scratch/v")"
appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/$id.metainfo.xml" >"$scratch/v" 2>&1 &&
  pass "appstreamcli validate" || fail "appstreamcli validate: $(cat "$scratch/v")"
bash -n "$root/usr/share/bash-completion/completions/corvane-cli" && pass "bash -n completion" ||
  fail "bash -n completion"
groff -man -Tutf8 -z -ww -k "$root/usr/share/man/man1/corvane-cli.1" 2>"$scratch/v" && [ ! -s "$scratch/v" ] &&
  pass "groff -man -z" || fail "manual page: $(cat "$scratch/v")"

if [ $failures -ne 0 ]; then
  echo "check-package: $failures failed" >&2
  exit 1
fi
echo "check-package: $deb is good"
