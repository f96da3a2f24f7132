#!/bin/sh
# A message box whose display goes away: the program runs on a virtual X server of the test's
# own, shows the box about a moved sample file, and the server is then stopped. The program must
# end by itself within 10 s instead of waiting in the box's loop for ever.
#
#   dialogs_gone_test.sh QUORBEL DIALOG_PROBE
set -u
program=$1
probe=$2
test_name="dialogs gone test"
. "$(dirname "$0")/../xvfb_test_common.sh"
server=
stop_server() {
  end_background "$server"
  server=
}
trap 'stop_program; stop_server; rm -rf "$dir"' EXIT

mkdir -p "$dir/ens"
"$probe" ensemble "$dir/ens" > /dev/null 2>&1 || fail "the ensemble could not be made"
rm "$dir/ens/a.wav"

Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 5> "$dir/display" > /dev/null 2>&1 &
server=$!
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || fail "the X server did not start"
  sleep 0.2
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY

env -u QUORBEL_HEADLESS "$program" "$dir/ens/missing.ens" --out "$dir/out.wav" > /dev/null 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
stop_server
tries=0
while kill -0 "$pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || { cat "$dir/err.txt" >&2; fail "the program still waits in the box after its display went away"; }
  sleep 0.2
done
wait "$pid"
pid=
echo "dialogs gone test: the program ended when its display went away"
