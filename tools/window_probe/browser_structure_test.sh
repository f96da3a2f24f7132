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

headless_settings="$dir/shot"
headless_run "$dir/shot.out" 120 "the headless picture" "$shot" "$dir/browser.tga" --alsa null
set -- $(sed -n 's/^struct //p' "$dir/shot.out") $(sed -n 's/^item //p' "$dir/shot.out") \
  $(sed -n 's/^browser //p' "$dir/shot.out")
[ $# -eq 8 ] || { cat "$dir/shot.out" >&2; fail "the headless picture gave no points"; }
struct_x=$1 struct_y=$2 item_x=$3 item_y=$4
area="$5 $6 $7 $8"

start_main_window --alsa null
xdo windowfocus --sync "$window"
xdo key shift+F5
click_in "$window" "$struct_x" "$struct_y"
click_in "$window" "$item_x" "$item_y"
area_matches browser || fail "the browser differs from the headless picture"
echo "browser structure test: the Structure page with the instrument's listing matches the headless picture"
