#!/bin/sh
# The decoration ensemble in the program's window run on a real display (run inside xvfb-run,
# screen 1024 x 768): the program opens decor.ens, written by make_sample_ensembles, with its
# panel in the main window; after keypad 0 stopped audio the main window's screenshot equals the
# headless picture of the same window opened on the same file.
#
#   decor_test.sh QUORBEL MAIN_WINDOW_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
make_samples=$4
test_name="decor test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir "$dir/samples"
"$make_samples" "$dir/samples" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample ensembles were not written"; }
file="$dir/samples/decor.ens"
[ -f "$file" ] || fail "no decor.ens"
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 20 "$shot" "$dir/main.tga" --audio-off \
  --alsa null "$file" > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
env -u QUORBEL_HEADLESS "$program" --alsa null "$file" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
sleep 0.5
xdo windowfocus --sync "$window"
xdo key KP_0
matches main "$window" || fail "the main window with the decorations differs from the headless picture"
