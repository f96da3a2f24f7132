#!/bin/sh
# The batch processing dialog on a real display (run on a virtual X server, screen 1024 x 768): File >
# Batch Processing..., chosen with xdotool, opens the dialog with the stored folders; after a
# click on Ensembles it equals the headless picture of that state, and Start converts the
# source's ensemble into the destination with its log.
#
#   batch_test.sh QUORBEL BATCH_DIALOG_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="batch dialog test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir -p "$dir/src/sub" "$dir/dest"
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/src/sub/demo.ens"
# The headless picture; it also stores both folders in the settings folder.
QUORBEL_HEADLESS=1 timeout 20 "$shot" "$dir/batch.tga" "$dir/src/" "$dir/dest/" --alsa null 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
sleep 1
# Waits (at most 5 s) for the window titled $1 of the program and sets $window to it.
titled() {
  window=
  batch_tries=0
  while [ -z "$window" ] && [ $batch_tries -lt 25 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(timeout 10 xdotool getwindowname "$w")" = "$1" ] && window=$w
    done
    batch_tries=$((batch_tries + 1))
    [ -n "$window" ] || sleep 0.2
  done
}
# File is the first title of the bar; Batch Processing... its first item (no recent ensembles).
menu_tries=0
while :; do
  xdo mousemove --window "$main" 15 10
  xdo click 1
  sleep 0.5
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
    xdo mousemove $((X + 20)) $((Y + 10))
    xdo click 1
    break
  done
  titled "Batch Processing"
  [ -n "$window" ] && break
  menu_tries=$((menu_tries + 1))
  [ $menu_tries -lt 3 ] || fail "File > Batch Processing... opens no window"
done
sleep 0.5
# Ensembles toggles: a click the freshly mapped window missed is repeated once the picture shows
# the switch still off.
click_tries=0
while :; do
  xdo mousemove --window "$window" 57 178
  sleep 0.2
  xdo click 1
  matches batch "$window" && break
  click_tries=$((click_tries + 1))
  [ $click_tries -lt 3 ] || fail "the batch dialog differs from the headless picture"
done
# Start; the job ends the progress window within seconds.
xdo mousemove --window "$window" 287 277
xdo click 1
n=0
until grep -q "demo.ens		Writing: OK" "$dir/dest/BatchLog.txt" 2>/dev/null; do
  n=$((n + 1))
  [ $n -lt 100 ] || { cat "$dir/err.txt" >&2; fail "Start converts nothing"; }
  sleep 0.1
done
[ -s "$dir/dest/sub/demo.ens" ] || fail "the converted ensemble is missing"
exit 0
