# Shared by the install tests: a failure counter and a scratch folder removed at exit.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvane-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failed" >&2; exit 1; fi
  echo "all passed"
}
