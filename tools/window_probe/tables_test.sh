#!/bin/sh
# The table views in the program's window on a real display (run on a virtual X server, screen 1024 x
# 768): the program opens tables.ens (made by the sample tool: the Audio Table "Wave", 64 x 1,
# and the Event Table "Grid", 16 x 8 in style 2D, on a locked panel) playing on ALSA's null
# device. xdotool clicks Wave's mode box twice (Control, Select, Draw) and draws a stroke across
# it; clicks Grid's mode box once (Select), selects a 4 x 2 block and Shift-drags it one cell to
# the right; the view area then equals the headless picture of tables_shot after the same input.
# It opens "Rotate/Add/Scale ..." from Grid's context menu ("Process"), types 0.5 into "Add
# Value", clicks "Add !": the dialog "Processing Table Data" equals its headless picture; after
# "Close" the view area equals the headless picture again. The headless run's saved ensemble,
# read back, holds the expected cells. With jackd the program plays on a private JACK server
# (dummy driver) and records its output instead: Wave, read by a ramp at 441 Hz, is silent until
# the stroke drawn into it, and then sounds at 441 Hz. On the window's own screenshots Wave's
# mode box shows a letter (black glyph pixels), a different one after each click on it.
#
#   tables_test.sh QUORBEL TABLES_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES CLOSE_REQUEST RECORDING_PITCH SHOT_COLUMNS
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
close_request=$5
pitch=$6
columns=$7
test_name="tables test"
. "$(dirname "$0")/../xvfb_test_common.sh"

make_sample_files
file="$dir/files/tables.ens"

headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir" "$file" --alsa null
grep -qx "cells ok" "$dir/points.txt" || { cat "$dir/shot.err" >&2; fail "headless, the saved table does not hold the expected cells"; }
mode_box=$(sed -n 's/^modebox //p' "$dir/points.txt")
[ -n "$mode_box" ] || fail "the headless run gives no mode box"
# The letter in Wave's mode box on the window now: its black pixels, column by column.
mode_letter() {
  timeout 5 xwd -id "$window" -silent > "$dir/mode.xwd" &&
    # shellcheck disable=SC2086
    letter=$("$columns" "$dir/mode.xwd" $mode_box 000000 | awk '{ printf "%s:%s ", $2, $3 }')
}
# Whether the mode box shows a letter other than $shown.
new_letter() {
  mode_letter && case "$letter" in *[0-9]*) [ "$letter" != "$shown" ] ;; *) false ;; esac
}
area=$(sed -n 's/^area //p' "$dir/points.txt")
[ -n "$area" ] || fail "the headless run gives no view area"
# Presses come further apart than a double click's time, so that each counts on its own.
click_at() {
  point "$1"
  double_click_gap
  click_in "$window" "$px" "$py"
}
press_at() {
  point "$1"
  double_click_gap
  point_to "$window" "$px" "$py"
  xdo mousedown 1
}
move_to() {
  point "$1"
  point_to "$window" "$px" "$py"
}
release() {
  xdo mouseup 1
}
# Waits (at most 30 s) for a shown window of the program that is none of the given ones and sets
# $found to it and MX, MY to its top-left corner.
new_window() {
  n=0
  while [ $n -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      known=
      for k in "$@"; do [ "$w" = "$k" ] && known=1; done
      [ -n "$known" ] && continue
      found=$w
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
      MX=$X
      MY=$Y
      return 0
    done
    n=$((n + 1))
    sleep 0.2
  done
  return 1
}

if have_jack; then
  start_private_jack 44100 512
  start_program --jack --record "$dir/out.wav" "$file"
else
  start_program --alsa null "$file"
fi
find_window Quorbel
main_window

shown=none
wait_for "a letter in Wave's mode box" new_letter
for n in 1 2; do
  shown=$letter
  click_at wavebox
  wait_for "another letter in Wave's mode box after click $n" new_letter
done
press_at wave1
move_to wave2
move_to wave3
release
click_at gridbox
press_at select1
move_to select2
release
point rotate1
double_click_gap
point_to "$window" "$px" "$py"
# The keys reach the window that has the focus (there is no window manager to give it).
xdo windowfocus --sync "$window"
xdo keydown shift
xdo mousedown 1
move_to rotate2
release
xdo keyup shift
point_to - 1010 760
area_matches panel || { cat "$dir/err.txt" >&2; fail "the panel after the gestures differs from the headless picture"; }

# The context menu, "Process", "Rotate/Add/Scale ...".
point context
click_in "$window" "$px" "$py" 3
new_window "$window" || fail "a right click on Grid opens no menu"
menu=$found
point process
point_to - $((MX + px)) $((MY + py))
new_window "$window" "$menu" || fail "\"Process\" opens no submenu"
point rotateadd
click_in - $((MX + px)) $((MY + py))
window_titled "Processing Table Data"
dialog=$titled
window_settled "$dialog" processing
point addvalue
double_click_gap
click_in "$dialog" "$px" "$py"
xdo windowfocus --sync "$dialog"
xdo type "0.5"
xdo key Return
point add
double_click_gap
click_in "$dialog" "$px" "$py"
point_to "$dialog" $((px + 200)) $((py + 200))
matches dialog "$dialog" || fail "the dialog differs from the headless picture"
point close
double_click_gap
click_in "$dialog" "$px" "$py"
point_to - 1010 760
area_matches closed || fail "the panel after the dialog differs from the headless picture"
if ! have_jack; then
  stop_program
  echo "$test_name: the table views and the dialog match the headless pictures (no jackd: not heard)"
  exit 0
fi
# A close request ends the program; the recording is finished then.
close_window
recording_pitch
first=$(sed -n 's/^first //p' "$dir/pitch.txt")
awk -v f="$from" -v s="$first" 'BEGIN { exit !(f > 432.2 && f < 449.8 && s > 0.5) }' ||
  fail "the recording sounds from $first s at $from Hz, not at 441 Hz after a silent start"
echo "$test_name: the table views and the dialog match the headless pictures; the drawn wave sounds from $first s at $from Hz"
