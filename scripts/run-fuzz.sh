#!/usr/bin/env bash
# Runs every libFuzzer harness of build-fuzz for SECONDS each, JOBS of them at a time.
# Each starts from its seeds in tests/fuzz/corpus/<harness> (copied, so the repository's
# seeds stay as they are) plus whatever earlier runs added in build-fuzz/corpus/<harness>.
# An input that fails is kept as build-fuzz/<harness>-crash-* (or -timeout-, -oom-), and
# the harness's log is shown.
# The repository's corpus holds, beside the hand-written seeds, what longer runs found
# (minimised), so that a short run starts where they stopped. --keep merges the inputs of
# build-fuzz/corpus that reach something new into it (libFuzzer's -merge=1).
# Usage: scripts/run-fuzz.sh SECONDS JOBS
#        scripts/run-fuzz.sh --keep
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--keep" ]; then
  for f in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    n=$(basename "$f")
    [ -d "build-fuzz/corpus/$n" ] || continue
    mkdir -p "tests/fuzz/corpus/$n"
    before=$(ls "tests/fuzz/corpus/$n" | wc -l)
    "$f" -merge=1 -rss_limit_mb=2048 "tests/fuzz/corpus/$n" "build-fuzz/corpus/$n" \
      2>"build-fuzz/$n.merge.log" || { echo "fuzz: merging $n FAILED"; tail -20 "build-fuzz/$n.merge.log"; exit 1; }
    echo "fuzz: $n kept $(( $(ls "tests/fuzz/corpus/$n" | wc -l) - before )) new inputs"
  done
  exit 0
fi
seconds=${1:-20}
jobs=${2:-2}

run_one() {
  local f=$1 seconds=$2 n
  n=$(basename "$f")
  mkdir -p "build-fuzz/corpus/$n"
  if [ -d "tests/fuzz/corpus/$n" ]; then cp -p "tests/fuzz/corpus/$n"/* "build-fuzz/corpus/$n/"; fi
  if ! "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/$n-" "build-fuzz/corpus/$n" 2>"build-fuzz/$n.log"; then
    echo "fuzz: $n FAILED"
    tail -50 "build-fuzz/$n.log"
    return 1
  fi
  echo "fuzz: $n for $seconds s: $(grep -E '^#[0-9]+[[:space:]]+DONE' "build-fuzz/$n.log" || echo done)"
}
export -f run_one

harnesses=()
for f in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] && harnesses+=("$f")
done
[ ${#harnesses[@]} -gt 0 ] || { echo "fuzz: no harnesses in build-fuzz/tests/fuzz"; exit 1; }
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
echo "fuzz: all ${#harnesses[@]} harnesses clean"
