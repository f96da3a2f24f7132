#!/bin/sh
# Form 903 on a real display (run on a virtual X server): xdotool clicks the title of column 0 (the
# list sorts), Shift-clicks rows 2 and 5, drags the divider of column 1 30 pixels right, clicks
# the second tree item's expander, clicks the selected row 5 in column 1 (its editor opens),
# types "x", presses Return and moves the pointer over the list. The notifications the probe
# prints (with the cell texts of the selected rows) must be those of the headless probe after
# the same input, and the window's screenshot then (no editor open) must equal its headless
# picture pixel for pixel.
#
#   lists_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
test_name="lists test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The client points the probe aims at, as it prints them.
probe_points lists title:tx:ty row2:r2x:r2y row5:r5x:r5y divider:dx:dy expander:ex:ey cell:cx:cy row8:r8x:r8y

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $tx $ty
press $tx $ty
release $tx $ty
move $r2x $r2y
press $r2x $r2y shift
release $r2x $r2y shift
move $r5x $r5y
press $r5x $r5y shift
release $r5x $r5y shift
move $dx $dy
press $dx $dy
move $((dx + 30)) $dy
release $((dx + 30)) $dy
move $ex $ey
press $ex $ey
release $ex $ey
move $cx $cy
press $cx $cy
release $cx $cy
text x
key Return
move $r8x $r8y
picture $dir/after.tga
END
probe_input lists
grep -q '^control 1 event 100111 ' "$dir/headless.txt" || fail "the list did not sort headless"
grep -q '^control 2 event 100107 value 3$' "$dir/headless.txt" || fail "the tree did not expand headless"
grep -q '^control 1 event 100110 ' "$dir/headless.txt" || fail "the column was not resized headless"
grep -q '^control 1 event 100108 value Row 24=x$' "$dir/headless.txt" ||
  fail "the edit of row 5 did not store x headless"

start_probe lists
matches shown || fail "the shown window differs from the headless picture"
xdo windowfocus --sync "$window"
click_in "$window" $tx $ty
point_to "$window" $r2x $r2y
xdo keydown shift
xdo click 1
click_in "$window" $r5x $r5y
xdo keyup shift
drag_in "$window" $dx $dy $((dx + 30)) $dy
click_in "$window" $ex $ey
click_in "$window" $cx $cy
xdo type --delay 50 x
xdo key Return
point_to "$window" $r8x $r8y
matches after || fail "the window after the input differs from the headless picture"
# Every notification arrived by now: the window painted what they reported.
same_notifications
stop_program
echo "lists test: the notifications, the cell texts and the display match the headless probe"
