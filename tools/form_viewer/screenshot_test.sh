#!/bin/sh
# The form viewer on a real display (run on a virtual X server): form 900 shown, its mode-1 switch
# pressed and released with xdotool, and a screenshot of the window after each compared pixel for
# pixel with the headless viewer's picture after the same input. With "dialog" the form is in a
# modal dialog, and Escape must then end the viewer with exit status 0.
#
#   screenshot_test.sh FORM_VIEWER COMPARE_SHOT main|dialog
set -u
viewer=$1
compare=$2
mode=$3
test_name="screenshot test ($mode)"
. "$(dirname "$0")/../xvfb_test_common.sh"
extra=
[ "$mode" = dialog ] && extra=--dialog
# The gallery's mode-1 switch (client coordinates).
x=110
y=120

# What the headless viewer paints after the same input.
: > "$dir/shown.txt"
printf 'move %d %d\npress %d %d\n' $x $y $x $y > "$dir/held.txt"
printf 'move %d %d\npress %d %d\nrelease %d %d\n' $x $y $x $y $x $y > "$dir/released.txt"
for step in shown held released; do
  QUORBEL_HEADLESS=1 timeout 20 "$viewer" 900 $extra --input "$dir/$step.txt" --picture "$dir/$step.tga" ||
    fail "the headless viewer failed on $step.txt"
done

env -u QUORBEL_HEADLESS "$viewer" 900 $extra &
pid=$!
find_window "Form 900"
# Pressed only once the window shows the form and the pointer has come over it.
matches shown || fail "the window differs from the headless picture"
point_to "$window" $x $y
timeout 10 xdotool mousedown 1 || fail "xdotool cannot press"
matches held || fail "the held switch differs from the headless picture"
timeout 10 xdotool mouseup 1 || fail "xdotool cannot release"
matches released || fail "the released switch differs from the headless picture"

if [ "$mode" = dialog ]; then
  timeout 10 xdotool windowfocus --sync "$window" key Escape || fail "xdotool cannot type Escape"
  tries=0
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
    tries=$((tries + 1))
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not end the dialog"
  wait "$pid"
  status=$?
  pid=
  [ $status -eq 0 ] || fail "the viewer ended with status $status"
fi
stop_program
echo "screenshot test ($mode): the display matches the headless pictures"
