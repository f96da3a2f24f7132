#!/bin/sh
# The decoration ensemble in the program's window on a real display (run inside xvfb-run, screen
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
make_samples=$4
close_request=$5
pitch=$6
test_name="decor test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir "$dir/samples"
"$make_samples" "$dir/samples" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample ensembles were not written"; }
file="$dir/samples/decor.ens"
[ -f "$file" ] || fail "no decor.ens"

# Without jackd the pictures are compared with the program on the null sound device, and the
# recording is not checked.
# (The temporary folder's path has no spaces: the switches are split into words.)
audio="--alsa null"
record=
if command -v jackd > /dev/null 2>&1 && command -v jack_wait > /dev/null 2>&1; then
  start_private_jack 44100 512
  audio=--jack
  record="--record $dir/out.wav"
else
  echo "$test_name: jackd is not installed; the pictures only, on the null device"
fi

mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 30 "$shot" "$dir" "$file" $audio \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
point() {
  set -- $(grep "^$1 " "$dir/points.txt")
  [ $# -eq 3 ] || fail "no point for $1"
  px=$2
  py=$3
}
set -- $(grep '^panel ' "$dir/points.txt")
[ $# -eq 2 ] || fail "no top for the panel"
top=$2
grep -q '^steps 127 127$' "$dir/points.txt" || fail "headless, the click does not set the pad's top right: $(cat "$dir/points.txt")"
grep -q '^text 2$' "$dir/points.txt" || fail "headless, the drag does not show the third text: $(cat "$dir/points.txt")"

env -u QUORBEL_HEADLESS "$program" $audio $record "$file" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
panel_matches() {
  shot_tries=0
  while [ $shot_tries -lt 25 ]; do
    if timeout 5 xwd -id "$window" -silent > "$dir/shot.xwd" 2> "$dir/compare.txt" &&
       "$compare" "$dir/shot.xwd" "$dir/$1.tga" 0 "$top" 100000 100000 > "$dir/compare.txt" 2>&1; then
      return 0
    fi
    shot_tries=$((shot_tries + 1))
    sleep 0.2
  done
  cat "$dir/compare.txt" >&2
  return 1
}
panel_matches start || fail "the window at the start differs from the headless picture"
# Some sound before the pad changes the pitch.
sleep 1
point pad
xdo mousemove --window "$window" "$px" "$py"
sleep 0.2
xdo click 1
panel_matches clicked || fail "the window after the pad's click differs from the headless picture"
point choice
xdo mousemove --window "$window" "$px" "$py"
sleep 0.2
xdo mousedown 1
point top
xdo mousemove --window "$window" "$px" "$py"
sleep 0.2
xdo mouseup 1
panel_matches dragged || fail "the window after the fader's drag differs from the headless picture"
# Some sound at 880 Hz before the end.
sleep 1

timeout 10 "$close_request" "$window" || fail "the close request cannot be sent"
n=0
while kill -0 "$pid" 2>/dev/null; do
  n=$((n + 1))
  [ $n -lt 100 ] || { cat "$dir/err.txt" >&2; fail "the close request does not end the program"; }
  sleep 0.1
done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || { cat "$dir/err.txt" >&2; fail "the program ended with $status"; }

[ -n "$record" ] || { echo "$test_name: the panel matches the headless pictures"; exit 0; }
"$pitch" "$dir/out.wav" 0.4 > "$dir/pitch.txt" || fail "the recording cannot be read"
from=$(sed -n 's/^start //p' "$dir/pitch.txt")
to=$(sed -n 's/^end //p' "$dir/pitch.txt")
awk -v f="$from" -v t="$to" 'BEGIN { exit !(f < 871.2 && t > 871.2 && t < 888.8) }' ||
  fail "the recording goes from $from Hz to $to Hz, not up to 880 Hz"
echo "$test_name: the panel matches the headless pictures; the recording goes from $from Hz to $to Hz"
