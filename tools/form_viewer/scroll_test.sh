#!/bin/sh
# The form viewer's scrolled and stacked forms on a real display (run on a virtual X server), each
# screenshot of the window compared pixel for pixel with the headless viewer's picture after the
# same input.
#   scroll: form 900 in a 200 x 120 scrollable form; its vertical thumb dragged down 30 pixels
#           with xdotool, then the wheel turned one step over the content.
#   pages:  forms 900 and 901 as pages; Page Down shows page 901, Page Up page 900 again.
#
#   scroll_test.sh FORM_VIEWER COMPARE_SHOT scroll|pages
set -u
viewer=$1
compare=$2
mode=$3
test_name="scroll test ($mode)"
. "$(dirname "$0")/../xvfb_test_common.sh"
if [ "$mode" = scroll ]; then
  forms=900
  args="--size 200x120"
  # The vertical thumb's middle, the same point 30 pixels down, a point of the content.
  tx=194
  ty=35
  dy=65
  cx=100
  cy=60
  : > "$dir/shown.txt"
  printf 'move %d %d\npress %d %d\nmove %d %d\nrelease %d %d\n' $tx $ty $tx $ty $tx $dy $tx $dy > "$dir/dragged.txt"
  { cat "$dir/dragged.txt"; printf 'move %d %d\nwheel %d %d -1\n' $cx $cy $cx $cy; } > "$dir/wheeled.txt"
  steps="shown dragged wheeled"
else
  forms=900,901
  args=
  : > "$dir/shown.txt"
  printf 'key PageDown\n' > "$dir/paged.txt"
  steps="shown paged"
fi

# What the headless viewer paints after the same input; each step changes the picture.
previous=
for step in $steps; do
  QUORBEL_HEADLESS=1 timeout 20 "$viewer" $forms $args --input "$dir/$step.txt" --picture "$dir/$step.tga" ||
    fail "the headless viewer failed on $step.txt"
  if [ -n "$previous" ] && cmp -s "$dir/$previous.tga" "$dir/$step.tga"; then
    fail "$step.txt changed nothing in the headless picture"
  fi
  previous=$step
done

env -u QUORBEL_HEADLESS "$viewer" $forms $args &
pid=$!
find_window "Form $forms"
matches shown || fail "the window differs from the headless picture"
if [ "$mode" = scroll ]; then
  point_to "$window" $tx $ty
  timeout 10 xdotool mousedown 1 || fail "xdotool cannot press"
  point_to "$window" $tx $dy
  timeout 10 xdotool mouseup 1 || fail "xdotool cannot release"
  matches dragged || fail "the dragged thumb differs from the headless picture"
  point_to "$window" $cx $cy
  timeout 10 xdotool click 5 || fail "xdotool cannot turn the wheel"
  matches wheeled || fail "the wheel step differs from the headless picture"
else
  timeout 10 xdotool windowfocus --sync "$window" key Next || fail "xdotool cannot type Page Down"
  matches paged || fail "page 901 differs from the headless picture"
  timeout 10 xdotool windowfocus --sync "$window" key Prior || fail "xdotool cannot type Page Up"
  matches shown || fail "page 900 shown again differs from the headless picture"
fi
stop_program
echo "scroll test ($mode): the display matches the headless pictures"
