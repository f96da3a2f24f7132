#!/bin/sh
# The properties window's pages on a real display (run on a virtual X server, screen 1024 x 800): on the
# demo ensemble, View > Show Properties (nothing selected: the root instrument) and page button 1
# show the ensemble's function page, which equals the headless picture of the same state; TUNE
# double-clicked, 2 typed and Return give the picture of the page showing tune 2.
#
#   properties_test.sh QUORBEL PROPERTIES_WINDOW_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="properties pages test"
. "$(dirname "$0")/../xvfb_test_common.sh"

for state in function:"--button 1" tune:"--button 1 --tune 2"; do
  name=${state%%:*}
  # shellcheck disable=SC2086
  QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/$name.tga" ${state#*:} --alsa null 2> "$dir/shot.err" ||
    { cat "$dir/shot.err" >&2; fail "the headless picture ($name) failed"; }
done

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
show_properties
# Page button 1 in the first slot.
click_in - $((X + 27)) $((Y + 32))
matches function "$props" || fail "the function page differs from the headless picture"
# TUNE lies at 142,57 of the page, below the head (44) and the label page (32).
point_to - $((X + 171)) $((Y + 76 + 61))
xdo click --repeat 2 --delay 80 1
xdo type 2
xdo key Return
matches tune "$props" || fail "the page with tune 2 differs from the headless picture"
kill -TERM "$pid"
program_ends
