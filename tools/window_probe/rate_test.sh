#!/bin/sh
# The rate the program plays at after the Sample Rate submenu (run on a virtual X server, screen
# 1024 x 768, with a private JACK server at 44100 Hz): the program plays selectors.ens (made by
# the sample tool: a 440 Hz sine) on JACK, and a JACK client of the test records its two outputs
# at the server's rate. Settings > Sample Rate > 88200 is chosen by mouse, then 44100 again; the
# recording's pitch is 440 Hz within 1 % before the first choice, while the instrument runs at
# 88200 (the bridge converts to the device's rate) and after 44100 is chosen again. An
# instrument left at the other rate would sound an octave off. Without jackd the test is skipped
# (status 77).
#
#   rate_test.sh QUORBEL SETTINGS_WINDOWS_SHOT MAKE_SAMPLE_ENSEMBLES JACK_RECORDER RECORDING_PITCH CLOSE_REQUEST
set -u
program=$1
shot=$2
make_ensembles=$3
recorder=$4
pitch=$5
close_request=$6
test_name="sample rate test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack

mkdir "$dir/files" "$dir/shot"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
start_private_jack 44100 256
# Where the submenu's items lie (88200 is command 1167, 44100 command 1164).
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1164 1167 -- --jack \
  > "$dir/menu.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless menu places failed"; }
menu_items="$dir/menu.txt"

env -u QUORBEL_HEADLESS "$program" --jack "$dir/files/selectors.ens" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main_window
record_program_on_jack
# The pitch of the recording from frame $1 to frame $2.
pitch_between() {
  "$pitch" "$dir/rec.wav" 0.2 "$1" "$2" > "$dir/pitch.txt" 2>&1 || { cat "$dir/pitch.txt" >&2; fail "the recording cannot be read"; }
  sed -n 's/^between //p' "$dir/pitch.txt"
}
near_440() {
  awk -v f="$1" 'BEGIN { exit !(f > 435.6 && f < 444.4) }'
}

# Half a second at the start, then the instrument at 88200, then at 44100 again; each stretch
# measured from half a second after the choice has closed the submenu.
rec_grown 22050
start_from=$at
rec_grown 22050
start_to=$((at + 22050))
choose_from_submenu 1167
rec_grown 22050
rec_grown 22050
high_from=$at high_to=$((at + 22050))
choose_from_submenu 1164
rec_grown 22050
rec_grown 22050
back_from=$at back_to=$((at + 22050))
end_recording_and_program

start=$(pitch_between "$start_from" "$start_to")
high=$(pitch_between "$high_from" "$high_to")
back=$(pitch_between "$back_from" "$back_to")
near_440 "$start" || fail "at the start the program plays $start Hz, not 440 Hz"
near_440 "$high" || fail "with 88200 chosen the program plays $high Hz, not 440 Hz"
near_440 "$back" || fail "after 88200 and then 44100 the program plays $back Hz, not 440 Hz"
echo "$test_name: 440 Hz heard at the start ($start), at 88200 ($high) and at 44100 again ($back)"
