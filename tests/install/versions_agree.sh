#!/usr/bin/env bash
# versions_agree.sh CLI SERVICE VERSION_CPP PROJECT_VERSION [GUI]
# The three programs print one version, "NAME VERSION", the one the build generated,
# and it starts with the project's version.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
cli=$1 service=$2 version_cpp=$3 project_version=$4 gui=${5:-}

generated=$(sed -n 's/.*return "\(.*\)";.*/\1/p' "$version_cpp")
[ -n "$generated" ] || fail "no version in $version_cpp"
case $generated in
  "$project_version" | "$project_version"+*) pass "generated version $generated" ;;
  *) fail "generated version $generated does not start with $project_version" ;;
esac

check() {  # name, then the command line
  local name=$1; shift
  local out status
  out=$("$@" 2>"$scratch/stderr"); status=$?
  if [ $status -ne 0 ]; then fail "$name --version: exit $status: $(cat "$scratch/stderr")"; return; fi
  if [ "$out" = "$name $generated" ]; then pass "$name: $out"; else fail "$name printed '$out', not '$name $generated'"; fi
}
check corvane-cli "$cli" --version
check corvane-service "$service" --version
if [ -n "$gui" ]; then
  # No display is needed for the version; Qt's options before it are accepted.
  check corvane env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --version
  check corvane env -u DISPLAY -u WAYLAND_DISPLAY "$gui" -platform offscreen --version
fi
finish
