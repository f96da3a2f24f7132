#!/bin/sh
# The snapshot window on a real display (run on a virtual X server, screen 1024 x 768): keypad 0 stops
# audio, Shift+F6 shows the snapshot pane of the main window, a click on its Store switch edits
# the name proposal in the first free row, "Lead" is typed and Return stores it; the main window
# then equals the headless picture of the same window after the same steps ("Lead" in the first
# free row, selected, the three store switches off), where the headless run stored it on the demo.
#
#   snapshots_test.sh QUORBEL SNAPSHOT_WINDOW_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="snapshot window test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The headless picture first, from a settings folder as fresh as the program's.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/snap.tga" --alsa null \
  > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
band=$(sed -n 's/^band //p' "$dir/shot.out")
store=$(sed -n 's/^store //p' "$dir/shot.out")
[ -n "$band" ] && [ -n "$store" ] || fail "the headless picture gave no menu band or Store position"
# The default ensemble (the demo) is not protected: Store stores the snapshot named "Lead".
grep -q '^snapshot [0-9]* Lead$' "$dir/shot.out" || { cat "$dir/shot.out" >&2; fail "headless, Store stores no snapshot on the demo"; }
store_x=${store% *}
store_y=${store#* }

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# The start-up picture may have been the window found first: the main window is the one left.
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
xdo windowfocus --sync "$window"
xdo key KP_0
xdo key shift+F6
# The keys come to the program before the click: the pane is shown when the click is read.
click_in "$window" "$store_x" $((band + store_y))
# The typed name and Return end the edit.
xdo type --delay 50 Lead
xdo key Return
matches snap "$window" || fail "the snapshot pane differs from the headless picture"
