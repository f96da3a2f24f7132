#!/bin/sh
# Form 902 on a real display (run on a virtual X server): xdotool clicks into the one-line text field,
# types "abc" and Return, drags the value field 10 pixels up and the fader's handle 20 pixels up.
# The notifications the probe prints must be those of the headless probe after the same input,
# and the window's screenshot then (no edit open) must equal its headless picture pixel for pixel.
#
#   fields_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
test_name="fields test"
. "$(dirname "$0")/../xvfb_test_common.sh"
# Client coordinates: the one-line field, the value field, the fader's handle.
tx=160; ty=18
vx=40; vy=18
hx=66; hy=80

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $tx $ty
press $tx $ty
release $tx $ty
text abc
key Return
move $vx $vy
press $vx $vy
move $vx $((vy - 10))
release $vx $((vy - 10))
move $hx $hy
press $hx $hy
move $hx $((hy - 20))
release $hx $((hy - 20))
picture $dir/after.tga
END
QUORBEL_HEADLESS=1 timeout 120 "$probe" fields --input "$dir/input.txt" > "$dir/headless.txt" ||
  fail "the headless probe failed"
grep -q '^control 4 event 100001 value Nameabc$' "$dir/headless.txt" || fail "no commit of Nameabc headless"
grep -q '^control 4 event 100005 value Nameabc$' "$dir/headless.txt" || fail "the edit did not end headless"
grep -q '^control 1 event 100001 value 2$' "$dir/headless.txt" || fail "the value field did not go to 2 headless"
grep -q '^control 3 event 100001 ' "$dir/headless.txt" || fail "the fader did not move headless"

env -u QUORBEL_HEADLESS "$probe" fields > "$dir/real.txt" &
pid=$!
find_window "Form probe"
matches shown || fail "the shown window differs from the headless picture"
xdo windowfocus --sync "$window"
click_in "$window" $tx $ty
xdo type --delay 50 abc
xdo key Return
point_to "$window" $vx $vy
xdo mousedown 1
point_to "$window" $vx $((vy - 10))
xdo mouseup 1
point_to "$window" $hx $hy
xdo mousedown 1
point_to "$window" $hx $((hy - 20))
xdo mouseup 1
matches after || fail "the window after the input differs from the headless picture"
# Every notification arrived by now: the window painted what they reported.
same_notifications
stop_program
echo "fields test: the notifications and the display match the headless probe"
