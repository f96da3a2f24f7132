#!/bin/sh
# Form 905 on a real display (run on a virtual X server): xdotool drags the right edge of the first
# zone of the sample-map matrix three keys to the right, presses Shift+Tab (the last entry
# becomes the current one), presses and releases key 60 of the
# keyboard strip, drops a WAV file onto key 48 (pushed into the display library's queue at the
# pointer, as the desktop's drop arrives), types "d" (a drop offered over key 60 of the keyboard
# strip) and "z" (zoom 0.5, 0.5). The notifications the probe prints must be
# those of the headless probe after the same input, and after each step the window's screenshot
# must equal the headless picture pixel for pixel.
#
#   matrix_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
test_name="matrix test"
. "$(dirname "$0")/../xvfb_test_common.sh"

QUORBEL_HEADLESS=1 timeout 120 "$probe" matrix > /dev/null 2> "$dir/points.txt" < /dev/null ||
  fail "the headless probe failed to start"
line=$(grep "^point edge " "$dir/points.txt") || fail "the probe printed no edge point"
set -- $(echo "$line" | cut -d' ' -f3-); ex=$1; ey=$2
line=$(grep "^point key60 " "$dir/points.txt") || fail "the probe printed no key point"
set -- $(echo "$line" | cut -d' ' -f3-); kx=$1; ky=$2
line=$(grep "^point key48 " "$dir/points.txt") || fail "the probe printed no drop point"
set -- $(echo "$line" | cut -d' ' -f3-); dx=$1; dy=$2

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $ex $ey
press $ex $ey
move $((ex + 18)) $ey
release $((ex + 18)) $ey
picture $dir/dragged.tga
key Tab shift
picture $dir/tabbed.tga
move $kx $ky
press $kx $ky
picture $dir/keydown.tga
release $kx $ky
picture $dir/keyup.tga
move $dx $dy
drop $dx $dy
picture $dir/dropped.tga
text d
picture $dir/offered.tga
text z
picture $dir/zoomed.tga
END
QUORBEL_HEADLESS=1 timeout 120 "$probe" matrix --input "$dir/input.txt" > "$dir/headless.txt" 2> /dev/null ||
  fail "the headless probe failed"
grep -q '^control 1 event 2 value 36..50/0..63$' "$dir/headless.txt" ||
  fail "the drag did not widen the first zone by three keys headless"
grep -q '^control 1 event 6 value entry -1 key 60 velocity ' "$dir/headless.txt" ||
  fail "the press on key 60 was not reported headless"
grep -q '^control 1 event 7 value entry -1 key 60 velocity ' "$dir/headless.txt" ||
  fail "the release of key 60 was not reported headless"
cmp -s "$dir/shown.tga" "$dir/dragged.tga" && fail "the drag changed nothing on the headless picture"
grep -q '^control 1 event 0 value entry 1$' "$dir/headless.txt" ||
  fail "Shift+Tab did not make the last entry current headless"
cmp -s "$dir/dragged.tga" "$dir/tabbed.tga" && fail "Shift+Tab shows nothing headless"
cmp -s "$dir/tabbed.tga" "$dir/keydown.tga" && fail "the held key shows nothing headless"
cmp -s "$dir/tabbed.tga" "$dir/keyup.tga" || fail "the released key still shows headless"
grep -q '^control 1 event 1 value entries 3 last 48..48/0..127$' "$dir/headless.txt" ||
  fail "the WAV file dropped onto key 48 made no entry there headless"
cmp -s "$dir/keyup.tga" "$dir/dropped.tga" && fail "the dropped file shows nothing headless"
cmp -s "$dir/dropped.tga" "$dir/offered.tga" && fail "the offered drop shows nothing headless"
cmp -s "$dir/offered.tga" "$dir/zoomed.tga" && fail "the zoom shows nothing headless"

env -u QUORBEL_HEADLESS "$probe" matrix > "$dir/real.txt" 2> /dev/null &
pid=$!
find_window "Form probe"
matches shown || fail "the shown window differs from the headless picture"
xdo windowfocus --sync "$window"
point_to "$window" $ex $ey
xdo mousedown 1
point_to "$window" $((ex + 18)) $ey
xdo mouseup 1
matches dragged || fail "the window after the drag differs from the headless picture"
xdo key --window "$window" shift+Tab
matches tabbed || fail "the window after Shift+Tab differs from the headless picture"
point_to "$window" $kx $ky
xdo mousedown 1
matches keydown || fail "the window with the held key differs from the headless picture"
xdo mouseup 1
matches keyup || fail "the window after the key's release differs from the headless picture"
point_to "$window" $dx $dy
xdo type --delay 50 w
matches dropped || fail "the window after the file's drop differs from the headless picture"
xdo type --delay 50 d
matches offered || fail "the window with the offered drop differs from the headless picture"
xdo type --delay 50 z
matches zoomed || fail "the zoomed window differs from the headless picture"
same_notifications
stop_program
echo "matrix test: the drag, the strip key, the dropped file, the offered drop and the zoom match the headless probe"
