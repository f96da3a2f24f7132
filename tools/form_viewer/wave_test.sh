#!/bin/sh
# The waveform display of form 906 over a generated one-second, 440 Hz stereo sample with the loop
# 11025 to 22050 (100 frames a pixel). Headless: the loop end's edge dragged 40 pixels right moves
# the loop end by 4000 frames, and a sample or loop that does not fit ends the viewer with status
# 2. On a display (run on a virtual X server): the window matches the headless picture, and after the
# same drag made with xdotool it matches the headless picture after the drag.
#
#   wave_test.sh FORM_VIEWER MAKE_TONE COMPARE_SHOT headless|display
set -u
viewer=$1
make_tone=$2
compare=$3
mode=$4
test_name="wave test ($mode)"
. "$(dirname "$0")/../xvfb_test_common.sh"
"$make_tone" "$dir/tone.wav" 44100 440 2 || fail "make_tone failed"
sample="--sample $dir/tone.wav --loop 11025,22050"
# The loop end's edge (client coordinates) and where the drag takes it.
x=231
y=110
to=$((x + 40))

# headless NAME INPUT: the picture after the input lines; what the viewer printed in NAME.out.
headless() {
  printf "$2" > "$dir/$1.txt"
  QUORBEL_HEADLESS=1 timeout 20 "$viewer" 906 $sample --input "$dir/$1.txt" --picture "$dir/$1.tga" > "$dir/$1.out" ||
    fail "the headless viewer failed on $1.txt: $(cat "$dir/$1.out")"
}
headless shown ''
headless dragged "move $x $y\npress $x $y\nmove $((x + 20)) $y\nmove $to $y\nrelease $to $y\n"
grep -qx "loop 11025 22050 markers -1 -1" "$dir/shown.out" || fail "shown: $(cat "$dir/shown.out")"
grep -qx "loop 11025 26050 markers -1 -1" "$dir/dragged.out" || fail "dragged: $(cat "$dir/dragged.out")"
cmp -s "$dir/shown.tga" "$dir/dragged.tga" && fail "the drag changed nothing on the picture"

if [ "$mode" = headless ]; then
  # expect TEXT ARGS...: status 2 and the text.
  expect() {
    text=$1
    shift
    QUORBEL_HEADLESS=1 timeout 20 "$viewer" 906 "$@" > "$dir/out.txt" 2>&1
    status=$?
    [ $status -eq 2 ] && grep -qF -e "$text" "$dir/out.txt" || fail "form_viewer 906 $*: status $status, said: $(cat "$dir/out.txt")"
  }
  : > "$dir/empty.wav"
  expect "no sample data in $dir/empty.wav" --sample "$dir/empty.wav"
  expect "no sample data in $dir/none.wav" --sample "$dir/none.wav"
  expect "--loop takes START,END" --sample "$dir/tone.wav" --loop 5
  expect "--loop needs --sample" --loop 1,2
  echo "wave test (headless): the drag moved the loop end by 4000 frames"
  exit 0
fi

env -u QUORBEL_HEADLESS "$viewer" 906 $sample > "$dir/real.out" &
pid=$!
find_window "Form 906"
matches shown || fail "the window differs from the headless picture"
point_to "$window" $x $y
xdo mousedown 1
xdo mousemove --window "$window" $((x + 20)) $y
xdo mousemove --window "$window" $to $y
xdo mouseup 1
matches dragged || fail "the dragged loop differs from the headless picture"
stop_program
echo "wave test (display): the display matches the headless pictures before and after the drag"
