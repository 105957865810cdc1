#!/usr/bin/env bash
# gui_options.sh CORVANE
# The desktop client reads its own options after Qt has taken its own: -platform and
# -style work beside --demo, an unknown option is refused by name, and with
# -platform offscreen --demo the client starts and runs until it is stopped.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
gui=$1
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data TMPDIR=$scratch
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Refusals come at once, naming the option at fault and not Qt's.
"$gui" -platform offscreen -style Fusion --demo --bogus >"$scratch/out" 2>"$scratch/err"
status=$?
if [ $status -eq 2 ] && grep -q "bogus" "$scratch/err" && ! grep -q "platform\|style" "$scratch/err"; then
  pass "unknown option refused by name: $(head -1 "$scratch/err")"
else
  fail "corvane -platform offscreen -style Fusion --demo --bogus: exit $status, $(cat "$scratch/err")"
fi
"$gui" -platform offscreen --domain >"$scratch/out" 2>"$scratch/err"
status=$?
[ $status -eq 2 ] && grep -q "domain" "$scratch/err" && pass "missing value refused" ||
  fail "corvane -platform offscreen --domain: exit $status, $(cat "$scratch/err")"
"$gui" --help >"$scratch/out" 2>&1
grep -q -- "--demo" "$scratch/out" && grep -q -- "--no-skin" "$scratch/out" && grep -q -- "-platform" "$scratch/out" &&
  pass "--help names the options" || fail "--help: $(cat "$scratch/out")"

# The demo on the offscreen platform runs until stopped: timeout's 124 says it was still
# running; any other status is a refusal or a crash. The time only bounds the test.
timeout -s TERM 10 "$gui" -platform offscreen --demo >"$scratch/out" 2>"$scratch/err"
status=$?
if [ $status -eq 124 ]; then
  pass "corvane -platform offscreen --demo ran until stopped"
else
  fail "corvane -platform offscreen --demo ended with $status: $(cat "$scratch/err")"
fi
finish
