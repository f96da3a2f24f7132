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
QUORBEL_HEADLESS=1 timeout 120 "$probe" lists > /dev/null 2> "$dir/points.txt" < /dev/null ||
  fail "the headless probe failed to start"
at() {
  line=$(grep "^point $1 " "$dir/points.txt") || fail "the probe printed no point $1"
  echo "$line" | cut -d' ' -f3-
}
set -- $(at title); tx=$1; ty=$2
set -- $(at row2); r2x=$1; r2y=$2
set -- $(at row5); r5x=$1; r5y=$2
set -- $(at divider); dx=$1; dy=$2
set -- $(at expander); ex=$1; ey=$2
set -- $(at cell); cx=$1; cy=$2
set -- $(at row8); r8x=$1; r8y=$2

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
QUORBEL_HEADLESS=1 timeout 120 "$probe" lists --input "$dir/input.txt" > "$dir/headless.txt" 2> /dev/null ||
  fail "the headless probe failed"
grep -q '^control 1 event 100111 ' "$dir/headless.txt" || fail "the list did not sort headless"
grep -q '^control 2 event 100107 value 3$' "$dir/headless.txt" || fail "the tree did not expand headless"
grep -q '^control 1 event 100110 ' "$dir/headless.txt" || fail "the column was not resized headless"
grep -q '^control 1 event 100108 value Row 24=x$' "$dir/headless.txt" ||
  fail "the edit of row 5 did not store x headless"

click_at() {
  click_in "$window" "$1" "$2"
}

env -u QUORBEL_HEADLESS "$probe" lists > "$dir/real.txt" 2> /dev/null &
pid=$!
find_window "Form probe"
matches shown || fail "the shown window differs from the headless picture"
xdo windowfocus --sync "$window"
click_at $tx $ty
point_to "$window" $r2x $r2y
xdo keydown shift
xdo click 1
click_in "$window" $r5x $r5y
xdo keyup shift
point_to "$window" $dx $dy
xdo mousedown 1
point_to "$window" $((dx + 30)) $dy
xdo mouseup 1
click_at $ex $ey
click_at $cx $cy
xdo type --delay 50 x
xdo key Return
point_to "$window" $r8x $r8y
matches after || fail "the window after the input differs from the headless picture"
# Every notification arrived by now: the window painted what they reported.
same_notifications
stop_program
echo "lists test: the notifications, the cell texts and the display match the headless probe"
