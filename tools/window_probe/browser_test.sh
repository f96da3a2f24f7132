#!/bin/sh
# The browser on a real display (run on a virtual X server, screen 1024 x 768): with favourite 1 a
# fixture folder (the sub-folders "kinds", holding one file of each listed type, and "other"),
# Shift+F5 shows the browser in the main window's tool pane, favourite 1 is chosen from the
# favourites menu and the sub-folder "kinds" clicked; the browser's rectangle of the main window
# then equals the headless picture of the same window after the same steps (the toolbox is left
# out: its meters move), and each name the listing shows lies whole inside its cell, against the
# font's own rendering. Up clicked twice leaves the favourite for the disks page, where its
# folder's parent, outside the home folder, is listed: the list equals the headless picture after
# the same clicks, and its file reads whole in its cell. File >
# Exit keeps the favourite's current place in the settings.
#
# The splitter dragged up then leaves the list framed down both its sides over its whole height,
# and in a window made short the list, longer than its box, shows its vertical scroll bar.
#
#   browser_test.sh QUORBEL BROWSER_SHOT COMPARE_SHOT CAPTION_CHECK COUNT_SHOT_PIXELS
set -u
program=$1
shot=$2
compare=$3
caption_check=$4
count_pixels=$5
test_name="browser test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The program's home is the test's own.
fixture="$dir/far/fixture"
mkdir -p "$dir/home" "$fixture/kinds" "$fixture/other" "$dir/shot"
export HOME="$dir/home"
for name in a.ens b.ism c.mdl d.ssf e.wav f.aif g.sd2 h.map i.mid j.zir k.tga l.bmp m.txt; do
  printf x > "$fixture/kinds/$name"
done
# Ten files above the favourite: more than a short window's list holds.
for name in outside p1 p2 p3 p4 p5 p6 p7 p8 p9; do
  printf x > "$dir/far/$name.wav"
done
for settings in "$dir" "$dir/shot"; do
  QUORBEL_SETTINGS_DIR="$settings" QUORBEL_HEADLESS=1 timeout 120 "$shot" --favorite "$fixture" Fixture \
    > /dev/null 2> "$dir/prepare.err" || { cat "$dir/prepare.err" >&2; fail "favourite 1 could not be stored"; }
done

# The headless picture first.
headless_settings="$dir/shot"
headless_run "$dir/shot.out" 120 "the headless picture" "$shot" "$dir/browser.tga" --up "$dir/up.tga" --alsa null
band=$(sed -n 's/^band //p' "$dir/shot.out")
set -- $(sed -n 's/^menu //p' "$dir/shot.out") $(sed -n 's/^item //p' "$dir/shot.out") \
  $(sed -n 's/^kinds //p' "$dir/shot.out") $(sed -n 's/^browser //p' "$dir/shot.out") $(sed -n 's/^up //p' "$dir/shot.out")
[ -n "$band" ] && [ $# -eq 12 ] || { cat "$dir/shot.out" >&2; fail "the headless picture gave no points"; }
menu_x=$1 menu_y=$2 item_x=$3 item_y=$4 kinds_x=$5 kinds_y=$6
area="$7 $8 $9 ${10}"
up_x=${11} up_y=${12}
list_area=$(sed -n 's/^list //p' "$dir/shot.out")
[ -n "$list_area" ] || fail "the headless picture gave no place for the list"

start_main_window --alsa null
xdo windowfocus --sync "$window"
xdo key shift+F5
click_in "$window" "$menu_x" "$menu_y"
# The open menu lights its item under the pointer as the headless one did.
point_to "$window" "$item_x" $((item_y - 2))
click_in "$window" "$item_x" "$item_y"
click_in "$window" "$kinds_x" "$kinds_y"
area_matches browser || fail "the browser differs from the headless picture"
# The listing: the icons' column (the icon's 16 and a gap of 1) and the names' column (the pane's
# default), one row per file of a listed type in the folder's own order.
set -- --columns 2 "17|155" --titles 2 "|Name"
for name in $(ls -U "$fixture/kinds" | grep -E '\.(ens|mdl|ssf|wav|zir|tga|bmp|txt)$'); do
  set -- "$@" --row 2 "|$name"
done
captions_read_whole "$window" 95 "$@" || fail "the browser's listing has names that are not whole in their cells"
# Up to the favourite's folder, then to the disks page, where the folder above it is listed.
click_in "$window" "$up_x" "$up_y"
double_click_gap
click_in "$window" "$up_x" "$up_y"
# shellcheck disable=SC2086
shot_matches "$window" 150 up $list_area ||
  fail "Up from the favourite does not list its folder's parent, outside the home folder, as the headless picture does"
set -- --columns 2 "17|155" --titles 2 "|Name"
for name in $(ls -U "$dir/far" | grep -E '\.wav$'); do
  set -- "$@" --row 2 "|$name"
done
captions_read_whole "$window" 95 "$@" ||
  fail "the disks page's listing of the folder outside the home folder is not whole in its cells"

# The splitter dragged 30 pixels up: the list grows upwards, and the frame behind it follows, so
# that both its side columns show the frame's colour from above the list's new top to below its
# bottom.
set -- $list_area
list_left=$1 list_top=$2 list_right=$3 list_bottom=$4
point_to "$window" $((list_left + 20)) $((list_top - 7))
xdo mousedown 1
point_to "$window" $((list_left + 20)) $((list_top - 37))
xdo mouseup 1
# Whether columns $1 and $2 of the window are all colour $5 from row $3 down to row $4.
columns_whole() {
  timeout 5 xwd -id "$window" -silent > "$dir/columns.xwd" 2> /dev/null || return 1
  for column in "$1" "$2"; do
    set -- "$@" $("$count_pixels" "$dir/columns.xwd" "$column" "$3" $((column + 1)) $(($4 + 1)) "$5")
  done
  [ $# -eq 13 ] && [ "$8" -eq 0 ] && [ "${12}" -eq 0 ]
}
wait_for "the list's frame to run down both its sides after the splitter moved up" \
  columns_whole $((list_left - 1)) "$list_right" $((list_top - 31)) "$list_bottom" 9A9A9A

# A short window: the list holds fewer rows than the folder's files, and its vertical scroll bar
# shows at its right edge (its track's frame and its thumb in the bar's colour).
width=$(timeout 10 xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
set -- $area
browser_top=$2
# 200 rows of browser: the splitter keeps 40 of them below it, where the list is 35 rows high.
xdo windowsize --sync "$window" "$width" $((browser_top + 200))
bar_shown() {
  timeout 5 xwd -id "$window" -silent > "$dir/bar.xwd" 2> /dev/null || return 1
  set -- $("$count_pixels" "$dir/bar.xwd" $((list_right - 15)) $((browser_top + 160)) "$list_right" \
    $((browser_top + 195)) 516861)
  [ $# -eq 4 ] && [ "$1" -gt 30 ]
}
wait_for "the short window's list to show its scroll bar" bar_shown

file_exit
settings=$(find "$dir" -path "$dir/shot" -prune -o -name settings -type f -print | head -n 1)
[ -n "$settings" ] || fail "no settings file"
grep -q 'Browser Current Favorite 1 Path=' "$settings" || { cat "$settings" >&2; fail "the favourite's place is not kept"; }
echo "browser test: the browser matches the headless picture; File > Exit keeps the favourite's place"
