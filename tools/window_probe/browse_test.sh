#!/bin/sh
# Form 911 on a real display (run on a virtual X server): the browser's tree over a fixture structure,
# two splitter handles and the preview of a six-frame strip. xdotool expands the first node and
# drags the handle between tree and preview 40 pixels to the right; after each step the window's
# screenshot must equal the headless probe's picture after the same input pixel for pixel.
#
#   browse_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
test_name="browse test"
. "$(dirname "$0")/../xvfb_test_common.sh"

QUORBEL_HEADLESS=1 timeout 120 "$probe" browse > /dev/null 2> "$dir/points.txt" < /dev/null ||
  fail "the headless probe failed to start"
point() {
  line=$(grep "^point $1 " "$dir/points.txt") || fail "the probe printed no $1 point"
  echo "$line" | cut -d' ' -f3-
}
set -- $(point expander); ex=$1; ey=$2
set -- $(point mover); mx=$1; my=$2

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $ex $ey
press $ex $ey
release $ex $ey
picture $dir/expanded.tga
move $mx $my
press $mx $my
move $((mx + 40)) $my
release $((mx + 40)) $my
picture $dir/moved.tga
END
QUORBEL_HEADLESS=1 timeout 120 "$probe" browse --input "$dir/input.txt" > "$dir/headless.txt" 2> /dev/null ||
  fail "the headless probe failed"
cmp -s "$dir/shown.tga" "$dir/expanded.tga" && fail "the expanded node shows nothing headless"
cmp -s "$dir/expanded.tga" "$dir/moved.tga" && fail "the dragged handle moved nothing headless"

env -u QUORBEL_HEADLESS "$probe" browse > "$dir/real.txt" 2> /dev/null &
pid=$!
find_window "Form probe"
matches shown || fail "the shown window differs from the headless picture"
click_in "$window" $ex $ey
matches expanded || fail "the window with the expanded node differs from the headless picture"
point_to "$window" $mx $my
xdo mousedown 1
point_to "$window" $((mx + 40)) $my
xdo mouseup 1
matches moved || fail "the window after the handle's drag differs from the headless picture"
stop_program
echo "browse test: the expanded tree and the dragged handle match the headless probe"
