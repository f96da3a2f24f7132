#!/bin/sh
# Each "Record Start By" mode of the Recorder starts the recording it names (run on a virtual X
# server, screen 1024 x 768). For each mode the program starts anew with an empty audio work
# folder, its transport on a MIDI file of no notes (so nothing plays unless the test plays it);
# by mouse: View > Show Recorderbox, New File, the Recorder Settings button, the mode's switch,
# OK; then Rec, and:
# - Manual: Pause/Go starts the recording;
# - Clock Start: Pause/Go arms it, LENGTH stays 00:00.0 until Space in the main window starts the
#   transport, which starts it;
# - Note On: a note played on the computer keyboard (z held in the main window) starts it; the
#   recorded file holds the note from its first tenth of a second.
# In each mode LENGTH counts while the Recorder writes, Stop finishes the file, and the file holds
# the frames written.
#
#   recordmodes_test.sh QUORBEL DECK_BOX_SHOT COMPARE_SHOT RECORDING_LEVELS
set -u
program=$1
shot=$2
compare=$3
levels=$4
test_name="record start modes test"
. "$(dirname "$0")/../xvfb_test_common.sh"

printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"
# The Recorder's places, from a headless run that stores the work folder in the same settings.
mkdir "$dir/work"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/recorder.tga" "$dir/player.tga" "$dir/work/" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
set -- $(grep '^length ' "$dir/points.txt")
[ $# -eq 5 ] || fail "the headless pictures give no place for LENGTH"
length_area="$2 $3 $4 $5"
file="$dir/work/untitled Audiofile.wav"

# Whether LENGTH reads otherwise than in $dir/before.xwd.
length_changed() {
  timeout 5 xwd -id "$recorder" -silent > "$dir/now.xwd" 2> /dev/null || return 1
  # shellcheck disable=SC2086
  ! "$compare" "$dir/now.xwd" "$dir/before.xwd" $length_area > /dev/null 2>&1
}
length_same() {
  ! length_changed
}
# Whether the finished recording holds more than its header and a few frames.
file_written() {
  [ -f "$file" ] && [ "$(stat -c %s "$file")" -gt 1044 ]
}
press() {
  window=$recorder
  click_at "$1"
}

# Records in the mode whose switch lies at $1 of the Recorder Settings dialog (its form's place),
# named $2; the start the mode waits for is made by the function $3.
record_in_mode() {
  rm -f "$dir/work/"*
  env -u QUORBEL_HEADLESS "$program" --alsa null --midi "$dir/silent.mid" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  main_window
  recorder_with_a_new_file
  press settings
  window_titled "Recorder Settings"
  settings=$titled
  click_in "$settings" $1
  # OK.
  click_in "$settings" 227 193
  window_gone "$settings" "the Recorder Settings dialog"
  timeout 5 xwd -id "$recorder" -silent > "$dir/before.xwd" || fail "no screenshot of the Recorder box"
  press record
  "$3"
  wait_for "LENGTH to count in the $2 mode" length_changed
  press stop
  wait_for "the recording of the $2 mode to be written" file_written
  stop_program
}
# Manual: Pause/Go.
manual_start() {
  press pause
}
# Clock Start: Pause/Go arms; the transport's start starts.
clock_start() {
  press pause
  length_same || fail "LENGTH counts in the Clock Start mode before the transport starts"
  xdo windowfocus --sync "$main"
  xdo key space
}
# Note On: a note on the computer keyboard.
note_start() {
  xdo windowfocus --sync "$main"
  xdo keydown z
  wait_for "LENGTH to count after the note" length_changed
  xdo keyup z
}

record_in_mode "60 39" Manual manual_start
record_in_mode "168 39" "Clock Start" clock_start
record_in_mode "276 39" "Note On" note_start
# The note is in the recording from its start.
"$levels" "$file" 0 4410 > "$dir/levels.txt" || fail "the Note On recording cannot be read"
first=$(sed -n 's/^between //p' "$dir/levels.txt")
awk -v a="$first" 'BEGIN { exit !(a > -50) }' || fail "the Note On recording does not begin with the note: $first dB in its first tenth of a second"
echo "$test_name: Manual, Clock Start and Note On each start the recording; the note opens its recording at $first dB"
