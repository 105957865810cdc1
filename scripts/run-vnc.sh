#!/usr/bin/env bash
# run-vnc.sh PORT PROGRAM [ARGUMENTS...]
# Runs PROGRAM on a virtual X screen (Xvfb) shown by x11vnc on localhost:PORT, for a
# machine without a display. Everything started here ends with the program.
set -euo pipefail
port=$1; shift

# The first free display number from :90 on.
display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done

Xvfb :$display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
vnc_pid=
cleanup() {
  [ -n "$vnc_pid" ] && kill "$vnc_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done

x11vnc -display :$display -localhost -rfbport "$port" -forever -shared -nopw -quiet >/dev/null 2>&1 &
vnc_pid=$!
echo "run-vnc: the client is on display :$display, shown by VNC on localhost:$port."
echo "run-vnc: connect a VNC viewer to localhost:$port (from another machine: ssh -L $port:localhost:$port HOST,"
echo "run-vnc: then localhost:$port there). Ctrl-C or closing the window ends it."
DISPLAY=:$display "$@"
