#!/bin/sh
# The decoration ensemble in the program's window on a real display (run on a virtual X server, screen
# 1024 x 768) with a private JACK server (the dummy driver, no realtime), recording its output:
# the program opens decor.ens, written by make_sample_ensembles, with its panel in the main
# window; its screenshot from the panel down (the toolbox above shows the live load) equals the
# headless picture of the same window at the start, after xdotool clicked the Multi Picture's
# top-right pixel and after it dragged the Multi Text's fader to its top; a close request ends
# the program with status 0, and the recording's pitch ends at 880 Hz, within 1 %, from below
# (the pad's outputs stay 0 until it is first pressed, so the sine starts far lower). Without
# jackd the program plays on the null sound device and only its pictures are compared.
#
#   decor_test.sh QUORBEL DECOR_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES CLOSE_REQUEST RECORDING_PITCH
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
close_request=$5
pitch=$6
test_name="decor test"
. "$(dirname "$0")/../xvfb_test_common.sh"

make_sample_files
file="$dir/files/decor.ens"
[ -f "$file" ] || fail "no decor.ens"

# Without jackd the pictures are compared with the program on the null sound device, and the
# recording is not checked.
# (The temporary folder's path has no spaces: the switches are split into words.)
audio="--alsa null"
record=
if have_jack; then
  start_private_jack 44100 512
  audio=--jack
  record="--record $dir/out.wav"
else
  echo "$test_name: jackd is not installed; the pictures only, on the null device"
fi

mkdir "$dir/shot"
headless_settings="$dir/shot"
# shellcheck disable=SC2086
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir" "$file" $audio
panel_top
grep -q '^steps 127 127$' "$dir/points.txt" || fail "headless, the click does not set the pad's top right: $(cat "$dir/points.txt")"
grep -q '^text 2$' "$dir/points.txt" || fail "headless, the drag does not show the third text: $(cat "$dir/points.txt")"

# shellcheck disable=SC2086
start_main_window $audio $record "$file"
panel_matches start || fail "the window at the start differs from the headless picture"
# Some sound before the pad changes the pitch.
[ -z "$record" ] || recording_grown 44100
click_at pad
panel_matches clicked || fail "the window after the pad's click differs from the headless picture"
drag choice top
panel_matches dragged || fail "the window after the fader's drag differs from the headless picture"
# Some sound at 880 Hz before the end.
[ -z "$record" ] || recording_grown 44100

close_window

[ -n "$record" ] || { echo "$test_name: the panel matches the headless pictures"; exit 0; }
recording_pitch
awk -v f="$from" -v t="$to" 'BEGIN { exit !(f < 871.2 && t > 871.2 && t < 888.8) }' ||
  fail "the recording goes from $from Hz to $to Hz, not up to 880 Hz"
echo "$test_name: the panel matches the headless pictures; the recording goes from $from Hz to $to Hz"
