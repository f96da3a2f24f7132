#!/bin/sh
# The waveform views in the program's window on a real display (run inside xvfb-run, screen
# 1024 x 768) with a private JACK server: the program opens waveforms.ens (made by the sample
# tool: a sampler and a tapedeck holding a 2-second WAV file) and plays one note of
# one-note.mid on the sampler; its panel is locked and the tapedeck in Select mode. Once the
# panel stands still the window from the panel down equals the headless picture of
# waveforms_shot; xdotool drags the tapedeck's horizontal bar's right end 20 pixels left (the
# window then equals the zoomed picture), drags a selection over a quarter of the body and
# chooses "Cut Data" from the context menu: the window then equals the picture of the recording
# shorter by the selection. A close request (SIGTERM) ends the program with status 0. Without
# jackd the test is skipped (status 77).
#
#   waveforms_test.sh QUORBEL WAVEFORMS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
test_name="waveforms test"
command -v jackd > /dev/null 2>&1 && command -v jack_wait > /dev/null 2>&1 || {
  echo "$test_name: jackd is not installed; skipped"
  exit 77
}
. "$(dirname "$0")/../xvfb_test_common.sh"
mkdir "$dir/files"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
file="$dir/files/waveforms.ens"
midi="$dir/files/one-note.mid"

start_private_jack 44100 512

# The headless pictures from a settings folder as fresh as the program's.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 90 "$shot" "$dir" "$file" --jack --midi "$midi" \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
point() {
  set -- $(grep "^$1 " "$dir/points.txt")
  [ $# -eq 3 ] || fail "the headless pictures give no point $1"
  px=$2
  py=$3
}
set -- $(grep '^panel ' "$dir/points.txt")
[ $# -eq 2 ] || fail "no top for the panel"
top=$2
set -- $(grep '^frames ' "$dir/points.txt")
[ $# -eq 4 ] || fail "no lengths of the recording"
[ "$2" -eq 88200 ] && [ "$4" -gt 0 ] && [ "$3" -eq $(($2 - $4)) ] ||
  fail "headless, the cut does not shorten the recording by the selection: $(cat "$dir/points.txt")"

env -u QUORBEL_HEADLESS "$program" --jack --midi "$midi" "$file" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
xdo mousemove 1010 760
# The panel's part of the window (the toolbox above it shows the live load, meter and MIDI lamp),
# waited for at most 10 s.
panel_matches() {
  shot_tries=0
  while [ $shot_tries -lt 50 ]; do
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
# Drags with the left button from point $1 to point $2.
drag() {
  point "$1"
  xdo mousemove --window "$window" "$px" "$py"
  sleep 0.2
  xdo mousedown 1
  point "$2"
  xdo mousemove --window "$window" "$px" "$py"
  sleep 0.2
  xdo mouseup 1
}
panel_matches first || { cat "$dir/err.txt" >&2; fail "the panel after the note differs from the headless picture"; }
drag end endto
panel_matches zoomed || fail "the tapedeck zoomed by its bar's end differs from the headless picture"
drag from to
sleep 0.2
xdo click 3
menu=
n=0
while [ -z "$menu" ] && [ $n -lt 25 ]; do
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$window" ] || menu=$w
  done
  n=$((n + 1))
  [ -n "$menu" ] || sleep 0.2
done
[ -n "$menu" ] || fail "a right click on the tapedeck opens no menu"
point cut
xdo mousemove --window "$menu" "$px" "$py"
sleep 0.2
xdo click 1
panel_matches cut || fail "the tapedeck after Cut Data differs from the headless picture"
kill -TERM "$pid"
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
echo "$test_name: the zoom and the cut match the headless pictures"
