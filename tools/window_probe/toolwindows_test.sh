#!/bin/sh
# The floating tool windows on a real display (run on a virtual X server, screen 1024 x 800): View >
# Show Properties, chosen with xdotool, opens the properties window at (500, 300) for the
# ensemble; a click on page button 9 selects it, and the window then equals the headless picture
# of the same window with button 9 selected. A run with a named ensemble keeps it in the recent
# list: the next run, on a second ensemble, lists it second in its File menu, and choosing that
# entry opens it again (it leads the list the run leaves in the settings).
#
#   toolwindows_test.sh QUORBEL PROPERTIES_WINDOW_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="tool windows test"
. "$(dirname "$0")/../xvfb_test_common.sh"

start() {
  env -u QUORBEL_HEADLESS "$program" --alsa null "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
}
# Ends the program with SIGTERM (at most 30 s); it must end with 0.
end_program() {
  kill -TERM "$pid"
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ $n -lt 300 ] || { cat "$dir/err.txt" >&2; fail "the program did not end"; }
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=
  [ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the program ended with $status"; }
}
# The program's visible window that is neither the main window nor the properties window (once
# shown): the menu just opened, or nothing.
other_window() {
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$window" ] || [ "$w" = "$props" ] || { echo "$w"; return 0; }
  done
}
# Waits (at most 30 s) for the menu just opened and sets MX, MY to its top-left corner.
menu_opened() {
  n=0
  while [ $n -lt 150 ]; do
    menu=$(other_window)
    if [ -n "$menu" ]; then
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$menu")"
      MX=$X
      MY=$Y
      return 0
    fi
    n=$((n + 1))
    sleep 0.2
  done
  fail "the $1 menu does not open"
}

# The first run opens a named ensemble: it goes into the recent list.
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/first.ens"
start "$dir/first.ens"
find_window Quorbel
end_program
grep -q "^sz Recent Ensemble 1=$dir/first.ens\$" "$(find "$dir" -name settings -type f | head -n 1)" ||
  fail "the recent list does not keep the opened ensemble"

# The headless picture, from the same settings folder, on a second copy of the demo ensemble.
cp "$dir/first.ens" "$dir/second.ens"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/props.tga" --alsa null "$dir/second.ens" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
props=
start "$dir/second.ens"
find_window Quorbel
startup_done
# View is the fifth title of the bar (191 to 234); Show Properties the second item of its menu (after Show
# Hints and a separator).
click_in "$window" 212 10
menu_opened View
click_in - $((MX + 20)) $((MY + 42))
# Waits (at most 30 s) for the program's window titled Properties.
props=
n=0
while [ -z "$props" ] && [ $n -lt 150 ]; do
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(timeout 10 xdotool getwindowname "$w")" = Properties ] && props=$w
  done
  n=$((n + 1))
  [ -n "$props" ] || sleep 0.2
done
[ -n "$props" ] || fail "View > Show Properties opens no window"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$props")"
[ "$X" = 500 ] && [ "$Y" = 300 ] || fail "the properties window is at $X,$Y"
# Page button 9 sits in the third slot for the ensemble.
click_in - $((X + 131)) $((Y + 32))
matches props "$props" || fail "the properties window differs from the headless picture"
# File, the bar's first title: its rows of 16 pixels start with the recent ensembles, this run's
# second and the first run's below it.
click_in "$window" 15 10
menu_opened File
click_in - $((MX + 20)) $((MY + 26))
# The entry is opened as the menu closes, before the program takes the stop signal.
n=0
while [ -n "$(other_window)" ]; do
  n=$((n + 1))
  [ $n -lt 150 ] || fail "the File menu does not close"
  sleep 0.2
done
end_program
settings=$(find "$dir" -name settings -type f | head -n 1)
grep -q "^sz Recent Ensemble 1=$dir/first.ens\$" "$settings" && grep -q "^sz Recent Ensemble 2=$dir/second.ens\$" "$settings" ||
  { grep Recent "$settings" >&2; fail "choosing the first run's ensemble in File does not open it"; }
