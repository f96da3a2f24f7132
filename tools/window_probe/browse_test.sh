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

probe_points browse expander:ex:ey mover:mx:my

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
probe_input browse
cmp -s "$dir/shown.tga" "$dir/expanded.tga" && fail "the expanded node shows nothing headless"
cmp -s "$dir/expanded.tga" "$dir/moved.tga" && fail "the dragged handle moved nothing headless"

start_probe browse
matches shown || fail "the shown window differs from the headless picture"
click_in "$window" $ex $ey
matches expanded || fail "the window with the expanded node differs from the headless picture"
drag_in "$window" $mx $my $((mx + 40)) $my
matches moved || fail "the window after the handle's drag differs from the headless picture"
stop_program
echo "browse test: the expanded tree and the dragged handle match the headless probe"
