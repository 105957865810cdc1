#!/usr/bin/env bash
# corvane-cli.exe under Wine against the Linux local service, end to end: the version,
# a login, the root directories, a listing, a file with a Chinese name and random bytes
# put into one directory and got back into a local folder (compared byte for byte), the
# listing as JSON, and the logout. Every step's exit status and key output are checked;
# the first difference ends the run with status 1. The service and the wineserver are
# stopped whatever happens (after a run that passed, the wineserver once the prefix's
# last program has ended, so that runs side by side leave each other alone).
#
#   scripts/windows-e2e.sh [CLI_EXE [SERVICE]]
#
# CLI_EXE defaults to build-windows/cli/corvane-cli.exe, SERVICE to
# build/localservice/corvane-service. Wine runs with the environment the Makefile gives
# it (WINEPREFIX, WINEARCH, LANG, ...), which the caller passes on.
#
# Host names: the service tells its parts apart by host name (corvane.localhost,
# www., s., ACCOUNT. and the upload servers cv-upN.). libcurl resolves every
# *.localhost name to the loopback address itself; WinInet and WinHttp ask the system,
# and the machine's resolver knows "localhost" alone. The script therefore runs in a
# mount namespace of its own (unshare), where /etc/hosts is a copy of the machine's
# with these names added: the programs started here see it, the machine's file is never
# changed.
set -euo pipefail

cd "$(dirname "$0")/.."
CLI_EXE=${1:-build-windows/cli/corvane-cli.exe}
SERVICE=${2:-build/localservice/corvane-service}
DOMAIN_NAME=corvane.localhost
UPLOAD_SERVERS=3  # the service's upload servers: cv-up1 to cv-up3

fail() {
  echo "windows-e2e: FAIL: $*" >&2
  exit 1
}

if [ -z "${CORVANE_E2E_HOSTS:-}" ]; then
  [ -f "$CLI_EXE" ] || fail "no $CLI_EXE (make windows)"
  [ -x "$SERVICE" ] || fail "no $SERVICE (cmake --build build --target corvane-service)"
  command -v unshare >/dev/null || fail "unshare (util-linux) is needed for the host names"
  hosts=$(mktemp)
  trap 'rm -f "$hosts"' EXIT
  {
    cat /etc/hosts
    printf '127.0.0.1 %s' "$DOMAIN_NAME"
    for sub in www s demo $(seq -f 'cv-up%g' 1 "$UPLOAD_SERVERS"); do printf ' %s.%s' "$sub" "$DOMAIN_NAME"; done
    printf '\n'
  } >"$hosts"
  # Root needs no user namespace; everyone else maps themselves into one.
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare --mount); else ns=(unshare --user --map-current-user --mount); fi
  status=0
  CORVANE_E2E_HOSTS=$hosts "${ns[@]}" bash "$0" "$CLI_EXE" "$SERVICE" || status=$?
  exit $status
fi

# In the namespace from here on.
mount --bind "$CORVANE_E2E_HOSTS" /etc/hosts || fail "cannot put the host names in place"
getent hosts "demo.$DOMAIN_NAME" | grep -q '^127\.0\.0\.1' || fail "demo.$DOMAIN_NAME does not resolve"

scratch=$(mktemp -d)
service_pid=
cleanup() {
  local status=$?
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  # After a failure a Windows program may still hang on: the wineserver goes, and every
  # program of the prefix with it. After a run that passed, none of ours is left; the
  # wineserver ends once the prefix's last program has (another run side by side may
  # still be using it).
  if [ "$status" -eq 0 ]; then wineserver -w 2>/dev/null || true; else wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM  # the cleanup runs on an interrupt too

# The service on a free port of 127.0.0.1, with a fresh data directory and the demo space.
"$SERVICE" --data "$scratch/data" --seed-demo --domain "$DOMAIN_NAME" >"$scratch/service.out" \
  2>"$scratch/service.err" &
service_pid=$!
for _ in $(seq 300); do
  [ "$(wc -l <"$scratch/service.out")" -ge 2 ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
domain=$(sed -n 's/^listening on 127\.0\.0\.1:[0-9]* domain //p' "$scratch/service.out")
[ -n "$domain" ] || fail "the service did not start: $(cat "$scratch/service.err")"
echo "windows-e2e: service on $domain"

# A Windows path for a path of this machine: Wine's drive Z: is /.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$scratch/up" "$scratch/down" "$scratch/state"
printf 'demo\n' >"$scratch/password"
: >"$scratch/empty.toml"
chmod 600 "$scratch/password"
name="上传测试-随机字节.bin"
head -c 70000 /dev/urandom >"$scratch/up/$name"

# corvane-cli.exe with the service's addresses and the demo account; no proxy, an empty
# configuration file and no settings of the person running it.
out="$scratch/out" err="$scratch/err"
cli() {
  local status=0
  env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u no_proxy \
    CORVANE_DOMAIN="$domain" CORVANE_MAIN_HOST= CORVANE_SHORTENER_HOST= CORVANE_ACCOUNT=demo \
    CORVANE_PASSWORD= CORVANE_PASSWORD_FILE="$(winpath "$scratch/password")" CORVANE_VISITOR= \
    CORVANE_PROXY= CORVANE_JSON= CORVANE_PRETTY= CORVANE_TRANSFERS= CORVANE_RETRIES= \
    CORVANE_STATS= CORVANE_NO_SESSION= CORVANE_CONFIG="$(winpath "$scratch/empty.toml")" \
    wine "$CLI_EXE" "$@" >"$out" 2>"$err" </dev/null || status=$?
  printf '$ corvane-cli.exe %s   (exit %d)\n' "$*" "$status"
  if [ "${1:-}" = --help ]; then grep -E 'LOCALAPPDATA|APPDATA' "$out" | sed 's/^/  /'; else sed 's/^/  /' "$out"; fi
  sed 's/^/  [stderr] /' "$err"
  return $status
}
# step WHAT STATUS ARGS...: runs corvane-cli.exe, which must end with STATUS.
step() {
  local what=$1 want=$2 got=0
  shift 2
  cli "$@" || got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit status $got, expected $want"
}
expect_out() {  # the standard output holds the line pattern (grep -E)
  grep -Eq -- "$1" "$out" || fail "$2: no line matching '$1' on standard output"
}

step "version" 0 --version
expect_out '^corvane-cli [0-9]+\.[0-9]+' "version"

# The help names this system's folders for sessions and settings.
step "help" 0 --help
expect_out '%LOCALAPPDATA%\\corvane \(files readable by' "help"
expect_out '^%APPDATA%\\corvane\.$' "help"
grep -q 'XDG' "$out" && fail "help: names an XDG folder"

step "login" 0 login
expect_out '^登录成功$' "login"

step "dirs" 0 dirs
expect_out $'^1\t-\t文档$' "dirs"
expect_out $'^5\t加密文件夹\t私密$' "dirs"

step "ls" 0 ls 1
expect_out $'^file\t[0-9]+KB\t[0-9-]+ [0-9:]+\t[0-9]+\t说明\\.txt$' "ls 1"
expect_out $'^dir\t-\t-\t-\t2023年$' "ls 1"

step "put" 0 put 1 "$(winpath "$scratch/up/$name")"
expect_out "[\\\\]$name: 文件上传完成\$" "put"  # the file as named on the command line

step "get" 0 get "1/$name" -o "$(winpath "$scratch/down")"
expect_out "^文件下载完成: " "get"
cmp "$scratch/up/$name" "$scratch/down/$name" || fail "the file got back differs from the one put"
echo "windows-e2e: $name came back byte for byte ($(wc -c <"$scratch/down/$name") bytes)"

step "ls --json" 0 --json ls 1
python3 - "$out" "$name" "$(wc -c <"$scratch/up/$name")" <<'EOF' || fail "ls --json: the document is not as expected"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["ok"] is True, doc
rows = {r["name"]: r for r in doc["result"]}
row = rows[sys.argv[2]]
assert row["kind"] == "file" and isinstance(row["id"], int), row
# The listing tells sizes in whole KB, rounded up.
assert row["size"] == -(-int(sys.argv[3]) // 1024) * 1024, row
assert row["address"].startswith("http://demo."), row
assert rows["说明.txt"]["kind"] == "file" and rows["2023年"]["kind"] == "subdirectory", rows
EOF

step "logout" 0 logout
expect_out '^云用户注销成功$' "logout"

echo "windows-e2e: all steps passed"
