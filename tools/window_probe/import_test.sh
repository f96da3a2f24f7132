#!/bin/sh
# The disc import dialog on a real display (run inside xvfb-run, screen 1024 x 768): a Sampler's
# "AKAI Import" with one disc image configured opens the "Import" dialog with the image's drive,
# partition A and the first volume, program and sample selected; a click on partition B, made
# with xdotool, lists that partition's volume. Both states equal the headless pictures.
#
#   import_test.sh IMPORT_DIALOG_SHOT COMPARE_SHOT IMAGE
set -u
shot=$1
compare=$2
test_name="import dialog test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# A copy of the image, at the same path in both runs.
cp "$3" "$dir/disc.img" || fail "no image $3"
QUORBEL_HEADLESS=1 timeout 30 "$shot" "$dir/opened.tga" "$dir/clicked.tga" "$dir/disc.img" --device File \
  > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
set -- $(sed -n 's/^click //p' "$dir/shot.out" | head -n 1)
[ $# -eq 2 ] || fail "the headless run names no click"
env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" "$dir/disc.img" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Import
sleep 0.5
matches opened || fail "the dialog as it opens differs from its headless picture"
xdo mousemove --window "$window" "$1" "$2"
sleep 0.2
xdo click 1
matches clicked || fail "the dialog after the click on partition B differs from its headless picture"
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the tool ended with $status"; }
