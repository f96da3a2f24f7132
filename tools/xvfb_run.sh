#!/bin/sh
# Runs COMMAND on a virtual X server of its own, as xvfb-run does, but without its race between
# runs: xvfb-run takes the first display number without a lock file and does not wait for its
# server to end, so the next run could start a server on the number of one still going away,
# whose exit then removed the new server's socket. Here the server picks a free number itself
# (-displayfd) and is waited for when the command ends. It never resets (-noreset): a server
# resets when its last client leaves, and a program connecting during the reset is refused, so
# a test's first xdotool search ending while the program starts could leave it without a display.
# The command's status is the status.
#   xvfb_run.sh [-a] [-s "SERVER ARGUMENTS"] COMMAND [ARGUMENT...]
set -u
server_args="-screen 0 640x480x24"
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) [ $# -ge 2 ] || break; server_args=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: xvfb_run.sh [-a] [-s \"SERVER ARGUMENTS\"] COMMAND [ARGUMENT...]" >&2; exit 2; }
work=$(mktemp -d)
server=
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' INT TERM
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3> "$work/display" > "$work/server.txt" 2>&1 &
server=$!
# The server writes its number once it accepts connections (at most 30 s).
tries=0
until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null || [ $tries -ge 300 ]; then
    cat "$work/server.txt" >&2
    echo "xvfb_run.sh: the virtual X server did not start" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=":$(cat "$work/display")" "$@"
status=$?
exit $status
