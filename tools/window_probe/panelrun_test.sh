#!/bin/sh
# The program playing the demo on a real display (run on a virtual X server, screen 1024 x 768) through
# a private JACK server (the dummy driver, no realtime), recording its output:
# 1. after the first paint the main window's view area (below the toolbox, whose load and level
#    displays follow the audio) right of the level meter "Lvl" (which follows the phrase) equals
#    the headless picture of panel_run_shot;
# 2. Volume's handle dragged to below the fader's bottom gives, once the meter has gone dark,
#    the headless picture with Volume at step 0 and the meter unlit, and the recording falls
#    silent while the phrase plays: at least 40 dB below the recording before;
# 3. a right click on Cutoff opens the context menu with "MIDI Learn", equal to the headless
#    picture of the menu;
# 4. a close request ends the program with 0 and the recording is finished.
# Without jackd the test is skipped (status 77).
#
#   panelrun_test.sh QUORBEL PANEL_RUN_SHOT COMPARE_SHOT CLOSE_REQUEST
set -u
program=$1
shot=$2
compare=$3
close_request=$4
test_name="panel run test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
rate=48000
start_private_jack $rate 256

# The headless pictures from a settings folder as fresh as the program's.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" pictures "$dir" --jack > "$dir/shot.out" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
points="$dir/shot.out"
area=$(sed -n 's/^area //p' "$dir/shot.out")
[ -n "$area" ] || fail "the headless pictures give no view area"
still=$(sed -n 's/^still //p' "$dir/shot.out")
[ -n "$still" ] || fail "the headless pictures give no area right of the level meter"
grep -qx "lit 0" "$dir/shot.out" || fail "headless, the level meter does not go dark after the drag: $(cat "$dir/shot.out")"
grep -qx "steps 35 0" "$dir/shot.out" || { cat "$dir/shot.out" >&2; fail "headless, the drag did not take Volume from 35 to 0"; }
grep -qx "menu learn" "$dir/shot.out" || fail "headless, Cutoff's menu holds no MIDI Learn"

env -u QUORBEL_HEADLESS "$program" --jack --record "$dir/out.wav" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# The pointer away from the window: no hint shows over a control meanwhile.
point_to - 1010 760
area_matches first "$still" || { cat "$dir/err.txt" >&2; fail "the first paint differs from the headless picture"; }

drag volume bottom
area_matches volume0 || fail "Volume dragged to the bottom differs from the headless picture"

point cutoff
click_in "$window" "$px" "$py" 3
context_menu || fail "a right click on Cutoff opens no menu"
matches menu "$menu" || fail "Cutoff's menu differs from the headless picture"
xdo key Escape

# A close request ends the program; the recording is finished then.
close_window

# The drag silenced the demo while its phrase (9.6 s, the last chord sounding to its end) still
# played: the recording's quiet end begins before 9 s and lasts at least a quarter of a second,
# and is at least 40 dB below the half second before it.
"$shot" levels "$dir/out.wav" $((rate / 2)) > "$dir/levels.txt" || fail "the recording cannot be read"
level() { sed -n "s/^$1 //p" "$dir/levels.txt"; }
frames=$(level frames)
quiet=$(level quiet)
loud=$(level before)
silent=$(level after)
[ "$quiet" -le $((9 * rate)) ] || fail "the recording stays loud to frame $quiet: the drag did not silence the phrase"
[ $((frames - quiet)) -ge $((rate / 4)) ] || fail "the recording ends $((frames - quiet)) frames after it fell quiet"
awk -v a="$loud" -v b="$silent" 'BEGIN { exit !(a > -60 && b <= a - 40) }' ||
  fail "the recording is at $loud dB before it fell quiet and $silent dB after"
echo "$test_name: the panel matches the headless pictures; the drag took the recording from $loud dB to $silent dB"
