#!/bin/sh
# The send and receive page on a real display (run on a virtual X server, screen 1024 x 800): the demo
# ensemble on the file device (no MIDI ports); View > Show Properties shows the root instrument and
# page button 9 its send and receive page, which equals the headless picture of the same state
# (device menus "None", disabled); unticking "Activate MIDI Out" gives the headless picture of the
# page with the output menu "inactive" and the pointer over the switch.
#
#   sendreceive_test.sh QUORBEL PROPERTIES_WINDOW_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="send and receive page test"
. "$(dirname "$0")/../xvfb_test_common.sh"

for state in ensemble:"--button 9" inactive:"--button 9 --midi-out-off"; do
  name=${state%%:*}
  # shellcheck disable=SC2086
  QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/$name.tga" ${state#*:} --device File 2> "$dir/shot.err" ||
    { cat "$dir/shot.err" >&2; fail "the headless picture ($name) failed"; }
done

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
show_properties
# Page button 9 sits in the third slot for the ensemble.
click_in - $((X + 131)) $((Y + 32))
matches ensemble "$props" || fail "the send and receive page differs from the headless picture"
# "Activate MIDI Out" lies at 109,77 of the page, below the head (44) and the label page (32).
click_in - $((X + 116)) $((Y + 76 + 84))
# The pointer stays over the switch, as in the headless picture.
matches inactive "$props" || fail "the page with MIDI out inactive differs from the headless picture"
kill -TERM "$pid"
program_ends
