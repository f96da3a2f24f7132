#!/bin/sh
# The display controls in the program's window on a real display (run on a virtual X server, screen
# 1024 x 768) with a private JACK server: the program opens displays.ens (made by the sample tool)
# playing on JACK; once its panel stands still (lamps lit, meters and graphs filled) the window
# from the panel down equals the headless picture of displays_shot; xdotool drags the XY's
# crosshair to the middle of its plot, after which the XY, its value strip and the meter "Mtr" it
# feeds equal the headless picture after the same drag; a close request (SIGTERM) ends the
# program with status 0. Without jackd the test is skipped (status 77).
#
#   displays_test.sh QUORBEL DISPLAYS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
test_name="displays test"
. "$(dirname "$0")/../xvfb_test_common.sh"
sample_ensembles_on_jack
file="$dir/files/displays.ens"
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir/still.tga" "$dir/dragged.tga" "$file" --jack
panel_top
grep -q '^lit [56]$' "$dir/points.txt" || fail "headless, the XY in the middle does not light half the meter: $(cat "$dir/points.txt")"

start_main_window --jack "$file"
point_to - 1010 760
# The panel's part of the window (the toolbox above it shows the live load and meter), waited
# for at most 30 s: the meters and graphs fill as the audio runs.
panel_matches still || { cat "$dir/err.txt" >&2; fail "the still panel differs from the headless picture"; }
drag press centre
panel_matches dragged || fail "the panel after the XY's drag differs from the headless picture"
term_program
echo "$test_name: the still panel and the dragged XY match the headless pictures"
