#!/bin/sh
# The browser's Structure page on a real display (run on a virtual X server, screen 1024 x 768): on the
# demo ensemble, Shift+F5 shows the browser in the main window's tool pane, "Struct" is clicked
# and then the first instrument item of the structure tree; the browser's rectangle of the main
# window then equals the headless picture of the same window after the same steps.
#
#   browser_structure_test.sh QUORBEL BROWSER_STRUCTURE_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="browser structure test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The program's home and settings are the test's own; the headless picture has settings of its
# own as well, so that neither run sees what the other stored.
mkdir -p "$dir/home" "$dir/shot"
export HOME="$dir/home"

QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/browser.tga" --alsa null \
  > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
set -- $(sed -n 's/^struct //p' "$dir/shot.out") $(sed -n 's/^item //p' "$dir/shot.out") \
  $(sed -n 's/^browser //p' "$dir/shot.out")
[ $# -eq 8 ] || { cat "$dir/shot.out" >&2; fail "the headless picture gave no points"; }
struct_x=$1 struct_y=$2 item_x=$3 item_y=$4
area="$5 $6 $7 $8"

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
xdo windowfocus --sync "$window"
xdo key shift+F5
click_at() {
  point_to "$window" "$1" "$2"
  xdo mousedown 1
  xdo mouseup 1
}
click_at "$struct_x" "$struct_y"
click_at "$item_x" "$item_y"
# Waits (at most 30 s) until the browser's rectangle of the screenshot matches the picture.
tries=0
until timeout 5 xwd -id "$window" -silent > "$dir/shot.xwd" 2> "$dir/compare.txt" &&
      "$compare" "$dir/shot.xwd" "$dir/browser.tga" $area > "$dir/compare.txt" 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || { cat "$dir/compare.txt" >&2; fail "the browser differs from the headless picture"; }
  sleep 0.2
done
echo "browser structure test: the Structure page with the instrument's listing matches the headless picture"
