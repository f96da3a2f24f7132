#!/bin/sh
# The selecting controls in the program's window on a real display (run inside xvfb-run, screen
# 1024 x 768) with a private JACK server: the program opens selectors.ens (made by the sample
# tool) playing on JACK; its screenshot equals the headless picture of the same window from the
# panel down (the toolbox shows the live load); xdotool clicks the Switch's 880 Hz row and a List
# row, after which the screenshot equals the headless picture after the same clicks; a close
# request (SIGTERM) ends the program with status 0.
#
#   selectors_test.sh QUORBEL SELECTORS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
test_name="selectors test"
. "$(dirname "$0")/../xvfb_test_common.sh"

command -v jackd > /dev/null && command -v jack_wait > /dev/null || { echo "$test_name: jackd is not installed; skipped"; exit 0; }
mkdir "$dir/files"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
file="$dir/files/selectors.ens"

# A private server; the program reaches it through JACK_DEFAULT_SERVER.
start_private_jack 44100 512

# The headless pictures and the points to click, from the same settings folder.
QUORBEL_HEADLESS=1 timeout 30 "$shot" "$dir/before.tga" "$dir/after.tga" "$file" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
set -- $(grep '^switch ' "$dir/points.txt")
[ $# -eq 3 ] || fail "no point for the Switch"
sx=$2
sy=$3
set -- $(grep '^list ' "$dir/points.txt")
[ $# -eq 3 ] || fail "no point for the List"
lx=$2
ly=$3
set -- $(grep '^panel ' "$dir/points.txt")
[ $# -eq 2 ] || fail "no top for the panel"
top=$2
grep -q '^step 1$' "$dir/points.txt" || fail "the headless click does not reach the Switch: $(cat "$dir/points.txt")"

env -u QUORBEL_HEADLESS "$program" --jack "$file" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# The panel's part of the window: the toolbox above it shows the live load and meter.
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
panel_matches before || fail "the window differs from the headless picture"
xdo mousemove --window "$window" "$sx" "$sy"
xdo click 1
xdo mousemove --window "$window" "$lx" "$ly"
xdo click 1
panel_matches after || fail "the window after the clicks differs from the headless picture"
# A close request (SIGTERM, as the session's end sends it) ends the program.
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
