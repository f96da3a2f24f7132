#!/bin/sh
# The selecting controls in the program's window on a real display (run on a virtual X server, screen
# 1024 x 768) with a private JACK server (the dummy driver, no realtime), recording its output:
# the program opens selectors.ens (made by the sample tool) playing on JACK; its screenshot from
# the panel down (the toolbox above shows the live load) equals the headless picture of the same
# window; xdotool opens the Snapshot selector's menu and picks its second entry, then clicks the
# Switch's 880 Hz row and a List row, each screenshot against the headless picture after the same
# input; a close request ends the program with status 0, and the recording's pitch goes from
# 440 Hz at its start to 880 Hz at its end, within 1 %. On the window's own screenshots the List
# shows text on each of its three rows, and after the click its second row is highlighted (its
# background covered) while the others keep theirs. Without jackd the test is skipped (status 77).
#
#   selectors_test.sh QUORBEL SELECTORS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES CLOSE_REQUEST RECORDING_PITCH COUNT_SHOT_PIXELS
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
close_request=$5
pitch=$6
count_pixels=$7
test_name="selectors test"
. "$(dirname "$0")/../xvfb_test_common.sh"
# A private server; the program reaches it through JACK_DEFAULT_SERVER.
sample_ensembles_on_jack
file="$dir/files/selectors.ens"
# The headless pictures and the points to click.
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir" "$file" --jack
panel_top
grep -q '^snapshot 1$' "$dir/points.txt" || fail "headless, the menu's second entry does not recall it: $(cat "$dir/points.txt")"
grep -q '^step 1$' "$dir/points.txt" || fail "headless, the click does not reach the Switch: $(cat "$dir/points.txt")"

list_bg=$(sed -n 's/^listbg //p' "$dir/points.txt")
[ -n "$list_bg" ] || fail "the headless run gives no list background"
# Sets same and other to the pixels of the List's row $2 (row, or shown for the rows when the
# List is clicked) $3 in the screenshot $1 that show the list's background and those that do not.
row_pixels() {
  set -- "$1" $(sed -n "s/^$2$3 //p" "$dir/points.txt")
  [ $# -eq 5 ] || fail "the headless run gives no list row"
  set -- $("$count_pixels" "$@" "$list_bg")
  same=$1
  other=$3
}

start_main_window --jack --record "$dir/out.wav" "$file"
panel_matches before || fail "the window differs from the headless picture"
# Each row shows its entry: text on the list's background.
timeout 5 xwd -id "$window" -silent > "$dir/rows.xwd" || fail "no screenshot of the window"
for k in 0 1 2; do
  row_pixels "$dir/rows.xwd" row $k
  [ "$other" -gt 5 ] && [ "$same" -gt 5 ] ||
    fail "the List's row $k shows no entry on its background ($same background pixels, $other others)"
done
# Some sound at 440 Hz before the Switch changes it.
recording_grown 44100
click_at menu
panel_matches open || fail "the window with the Snapshot selector's menu open differs from the headless picture"
click_at scene
panel_matches scene || fail "the window after the menu's second entry differs from the headless picture"
click_at switch
click_at list
panel_matches after || fail "the window after the clicks differs from the headless picture"
# The clicked row is highlighted: its background is covered; the other rows keep theirs.
timeout 5 xwd -id "$window" -silent > "$dir/clicked.xwd" || fail "no screenshot of the window"
set -- $(sed -n 's/^list //p' "$dir/points.txt")
clicked=$(awk -v y="$2" '/^shown[0-2] / && y >= $3 && y < $5 { print substr($1, 6) }' "$dir/points.txt")
[ -n "$clicked" ] || fail "the List click lands on none of its rows"
row_pixels "$dir/clicked.xwd" shown "$clicked"
[ "$same" -eq 0 ] || fail "the clicked List row is not highlighted ($same pixels of the background left)"
for k in 0 1 2; do
  [ "$k" = "$clicked" ] && continue
  row_pixels "$dir/clicked.xwd" shown $k
  [ "$same" -gt 5 ] || fail "the List's row $k is highlighted without a click"
done
# Some sound at 880 Hz before the end.
recording_grown 44100

# A close request ends the program; the recording is finished then.
close_window

recording_pitch
awk -v f="$from" -v t="$to" 'BEGIN { exit !(f > 435.6 && f < 444.4 && t > 871.2 && t < 888.8) }' ||
  fail "the recording goes from $from Hz to $to Hz, not from 440 Hz to 880 Hz"
echo "$test_name: the panel matches the headless pictures; the recording goes from $from Hz to $to Hz"
