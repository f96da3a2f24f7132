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

# The program's visible window that is neither the main window nor the properties window (once
# shown): the menu just opened, or nothing.
other_window() {
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$window" ] || [ "$w" = "$props" ] || { echo "$w"; return 0; }
  done
}
# Whether the menu just opened has closed.
menu_closed() {
  [ -z "$(other_window)" ]
}

# The first run opens a named ensemble: it goes into the recent list.
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/first.ens"
start_program --alsa null "$dir/first.ens"
find_window Quorbel
term_program "the first run"
grep -q "^sz Recent Ensemble 1=$dir/first.ens\$" "$(find "$dir" -name settings -type f | head -n 1)" ||
  fail "the recent list does not keep the opened ensemble"

# The headless picture, from the same settings folder, on a second copy of the demo ensemble.
cp "$dir/first.ens" "$dir/second.ens"
headless_picture props --alsa null "$dir/second.ens"
props=
start_main_window --alsa null "$dir/second.ens"
show_properties
[ "$X" = 500 ] && [ "$Y" = 300 ] || fail "the properties window is at $X,$Y"
# Page button 9 sits in the third slot for the ensemble.
click_in - $((X + 131)) $((Y + 32))
matches props "$props" || fail "the properties window differs from the headless picture"
# File, the bar's first title: its rows of 16 pixels start with the recent ensembles, this run's
# second and the first run's below it.
open_bar_menu 15 "$props"
click_in - $((MX + 20)) $((MY + 26))
# The entry is opened as the menu closes, before the program takes the stop signal.
wait_for "the File menu to close" menu_closed
term_program
settings=$(find "$dir" -name settings -type f | head -n 1)
grep -q "^sz Recent Ensemble 1=$dir/first.ens\$" "$settings" && grep -q "^sz Recent Ensemble 2=$dir/second.ens\$" "$settings" ||
  { grep Recent "$settings" >&2; fail "choosing the first run's ensemble in File does not open it"; }
