#!/bin/sh
# A recording of the Recorder box killed outright is there under its name, readable up to its
# last second (run on a virtual X server, screen 1024 x 768). By mouse: View > Show Recorderbox,
# New File, the Recorder Settings button, Manual, OK; then Rec and Pause/Go. Once the file holds
# three seconds the program is killed with SIGKILL: the WAV file's header counts what the file
# holds, give or take its last second, and no other file is left in the work folder.
#
#   killed_recorder_test.sh QUORBEL DECK_BOX_SHOT
set -u
program=$1
shot=$2
test_name="killed Recorder test"
. "$(dirname "$0")/../xvfb_test_common.sh"

printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"
# The Recorder's places, from a headless run that stores the work folder in the same settings.
mkdir "$dir/work"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/recorder.tga" "$dir/player.tga" "$dir/work/" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
rm -f "$dir/work/"*
file="$dir/work/untitled Audiofile.wav"
second=$((44100 * 4))

# The size of the file, 0 while there is none.
size_of() {
  stat -c %s "$1" 2> /dev/null || echo 0
}
holds_three_seconds() {
  [ "$(size_of "$file")" -gt $((3 * second)) ]
}
press() {
  window=$recorder
  click_at "$1"
}

start_main_window --alsa null --midi "$dir/silent.mid"
recorder_with_a_new_file
press settings
window_titled "Recorder Settings"
settings=$titled
# Manual, then OK.
click_in "$settings" 60 39
click_in "$settings" 227 193
window_gone "$settings" "the Recorder Settings dialog"
press record
press pause
wait_for "the recording to hold three seconds" holds_three_seconds
kill -KILL "$pid"
wait "$pid" 2> /dev/null
pid=

# The header: RIFF size and data size agree; the data size counts whole frames the file holds,
# no more than a second fewer than it holds.
size=$(size_of "$file")
[ "$(head -c 4 "$file")" = RIFF ] || fail "the file is no RIFF file"
data=$(LC_ALL=C grep -obUa data "$file" | head -n 1 | cut -d: -f1)
[ -n "$data" ] || fail "the file has no data chunk"
counted=$(od -An -tu4 -j $((data + 4)) -N4 "$file" | tr -d ' ')
riff=$(od -An -tu4 -j 4 -N4 "$file" | tr -d ' ')
present=$((size - data - 8))
[ "$riff" -eq $((data + counted)) ] || fail "the RIFF size $riff disagrees with the data chunk at $data of $counted bytes"
[ $((counted % 4)) -eq 0 ] || fail "the data chunk counts $counted bytes, no whole frames"
[ "$counted" -le "$present" ] || fail "the header counts $counted bytes of data, the file holds $present"
[ $((present - counted)) -le "$second" ] || fail "the header counts $counted bytes of $present: more than a second behind"
[ "$counted" -ge $((2 * second)) ] || fail "the header counts only $counted bytes"
for f in "$dir/work/"*; do
  [ "$f" = "$file" ] || fail "a file beside the recording: $f"
done
echo "$test_name: the killed recording holds $counted bytes of data under its name ($present written)"
