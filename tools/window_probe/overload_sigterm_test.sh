#!/bin/sh
# SIGTERM ends the program after the "Processor Overload!" box and while it is open (run on a
# virtual X server, screen 1024 x 768). The settings allow 1 % of the processor, so the
# resynthesis ensemble on the paced null device overloads at once and the program shows its box,
# opened from inside a timer tick. 1. The user reads the box a while: presses its OK and slides off
# it before letting go, again and again, then clicks OK; then SIGTERM. 2. SIGTERM with the box
# still open. Each time the program ends with status 0 and replaces its settings file once.
#
#   overload_sigterm_test.sh QUORBEL MAKE_SAMPLE_ENSEMBLES FILE_REPLACEMENTS DIALOG_PROBE COMPARE_SHOT
set -u
program=$1
make_ensembles=$2
file_replacements=$3
probe=$4
compare=$5
test_name="overload stop signal test"
. "$(dirname "$0")/../xvfb_test_common.sh"

make_sample_files
# The box as the program paints it, its OK not pressed (the headless picture, made with settings
# of its own).
mkdir -p "$dir/shot"
headless_settings="$dir/shot"
headless_run "$dir/box.txt" 120 "the headless picture of the overload box" "$probe" box 0 Quorbel \
  "Processor Overload!  Audio processing has been stopped!
The program cannot reduce the number of voices further and your
computer cannot generate this number of voices at the given
sample rate. Please reduce the sample rate or the complexity
of the ensemble and restart audio processing." "$dir/box.tga"
settings_folder="$dir/user/Vellmark/Orvendel"
settings="$settings_folder/settings"
mkdir -p "$settings_folder"

# The count of the running watch of the settings folder, stopped with the test.
watch=
trap 'end_background "$watch"; cleanup' EXIT
watching() {
  grep -qx watching "$dir/count.txt"
}
counted() {
  grep -q '^replacements ' "$dir/count.txt"
}

# Whether the program shows two windows titled Quorbel: the main window ($main, the wider) and
# the overload box ($box). The box may come while the start-up picture is still shown.
overload_shown() {
  main= box= main_width=0
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null); do
    width=$(timeout 10 xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
    [ -n "$width" ] || continue
    if [ "$width" -gt "$main_width" ]; then
      box=$main
      main=$w
      main_width=$width
    else
      box=$w
    fi
  done
  [ -n "$main" ] && [ -n "$box" ]
}
# Starts the program on the resynthesis ensemble with 1 % allowed, waits for the overload box,
# then watches the settings file.
start_overloaded() {
  printf '; Quorbel settings 1\ndword MaxUsage=0x00000001\n' > "$settings"
  start_program --alsa null "$dir/files/resynth.ens"
  wait_for "the overload box" overload_shown
  window=$main
  "$file_replacements" "$settings" > "$dir/count.txt" 2> "$dir/count.err" &
  watch=$!
  wait_for "the watch of the settings folder" watching
}
# SIGTERM ends the program with 0, and its settings file was replaced once.
terminated() {
  term_program "$1"
  kill -TERM "$watch"
  wait "$watch" || { cat "$dir/count.err" >&2; fail "$1: the count of replacements failed"; }
  watch=
  counted || fail "$1: the count of replacements said nothing"
  replaced=$(sed -n 's/^replacements //p' "$dir/count.txt")
  [ "$replaced" = 1 ] || fail "$1: the settings file was replaced $replaced times, not once"
}

# Whether the box no longer looks as first painted: its OK shows pressed.
ok_pressed() {
  timeout 5 xwd -id "$box" -silent > "$dir/shot.xwd" 2> /dev/null &&
    ! "$compare" "$dir/shot.xwd" "$dir/box.tga" > /dev/null 2>&1
}

# 1. The box's OK: the one button, 75 x 22 pixels, centred in the row 12 pixels above the box's
# bottom. Once the box has gone, the program waits in its own loop again.
start_overloaded
eval "$(timeout 10 xdotool getwindowgeometry --shell "$box")"
matches box "$box" || fail "the overload box does not show as painted"
# The user reads the box a while: how long it stays open is what the program's timers must survive
# (a box answered at once hid a clock that had gone back by the time it was open). OK pressed and
# let go off it shows pressed, then as before, each look painted by a tick of the box's own repaint
# timer, in the box's loop: 15 times are 30 ticks, the box open for more than a second of timers.
# The presses, and the click after them, go to either end of the button in turns, 60 pixels
# apart: never a double click.
presses=0
while [ $presses -lt 15 ]; do
  point_to "$box" $((WIDTH / 2 - 30 + presses % 2 * 60)) $((HEIGHT - 23))
  xdo mousedown 1
  wait_for "OK to show pressed" ok_pressed
  point_to "$box" 10 10
  xdo mouseup 1
  matches box "$box" || fail "OK let go off it does not show as before"
  presses=$((presses + 1))
done
window_shown "$box" || fail "OK let go off it answered the box"
click_in "$box" $((WIDTH / 2 - 30 + presses % 2 * 60)) $((HEIGHT - 23))
window_gone "$box" "the overload box"
window_shown "$main" || fail "the main window has gone with the box"
terminated "after the overload box"

# 2. The box still open.
start_overloaded
terminated "with the overload box open"
echo "$test_name: SIGTERM ends the program after the overload box and with it open, the settings written once"
