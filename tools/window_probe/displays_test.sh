#!/bin/sh
# The display controls in the program's window on a real display (run on a virtual X server, screen
# 1024 x 768) with a private JACK server: the program opens displays.ens (made by the sample tool)
# playing on JACK; once its panel stands still (lamps lit, meters and graphs filled) the window
# from the panel down equals the headless picture of displays_shot; xdotool drags the XY's
# crosshair to the middle of its plot, after which the XY, its value strip and the meter "Mtr" it
# feeds equal the headless picture after the same drag; a close request (SIGTERM) ends the
# program with status 0. On the window's screenshot the envelope graph "Env" draws one curve: at
# most one column rises from its bottom row to its upper half and at most one falls back, so no
# column stands back at the bottom between two high ones. Without jackd the test is skipped
# (status 77).
#
#   displays_test.sh QUORBEL DISPLAYS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES SHOT_COLUMNS
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
columns=$5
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
# The envelope graph's curve on the window: the columns whose curve colour runs from the bottom
# row (or the one above) to the upper half are the curve's rise and fall, two at most.
set -- $(sed -n 's/^env //p' "$dir/points.txt")
[ $# -eq 5 ] || fail "the headless run gives no envelope graph: $(cat "$dir/points.txt")"
timeout 5 xwd -id "$window" -silent > "$dir/env.xwd" || fail "no screenshot of the window"
"$columns" "$dir/env.xwd" "$1" "$2" "$3" "$4" "$5" > "$dir/env.txt" || fail "the graph's columns cannot be read"
half=$((($4 - $2) / 2))
full=$(awk -v half="$half" '$2 != "-" && $2 <= 1 && $3 >= half { n++ } END { print n + 0 }' "$dir/env.txt")
drawn=$(awk '$2 != "-" { n++ } END { print n + 0 }' "$dir/env.txt")
[ "$drawn" -gt 0 ] || fail "the envelope graph shows no curve"
[ "$full" -le 2 ] || fail "the envelope graph has $full columns that reach from its bottom to its upper half (one curve has at most 2): $(tr '\n' ' ' < "$dir/env.txt")"
drag press centre
panel_matches dragged || fail "the panel after the XY's drag differs from the headless picture"
term_program
echo "$test_name: the still panel and the dragged XY match the headless pictures; the envelope graph is one curve"
