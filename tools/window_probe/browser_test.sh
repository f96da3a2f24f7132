#!/bin/sh
# The browser on a real display (run on a virtual X server, screen 1024 x 768): with favourite 1 a
# fixture folder (the sub-folders "kinds", holding one file of each listed type, and "other"),
# Shift+F5 shows the browser in the main window's tool pane, favourite 1 is chosen from the
# favourites menu and the sub-folder "kinds" clicked; the browser's rectangle of the main window
# then equals the headless picture of the same window after the same steps (the toolbox is left
# out: its meters move), and each name the listing shows lies whole inside its cell, against the
# font's own rendering. File > Exit keeps the favourite's current place in the settings.
#
#   browser_test.sh QUORBEL BROWSER_SHOT COMPARE_SHOT CAPTION_CHECK
set -u
program=$1
shot=$2
compare=$3
caption_check=$4
test_name="browser test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The program's home is the test's own.
mkdir -p "$dir/home" "$dir/fixture/kinds" "$dir/fixture/other" "$dir/shot"
export HOME="$dir/home"
for name in a.ens b.ism c.mdl d.ssf e.wav f.aif g.sd2 h.map i.mid j.zir k.tga l.bmp m.txt; do
  printf x > "$dir/fixture/kinds/$name"
done
for settings in "$dir" "$dir/shot"; do
  QUORBEL_SETTINGS_DIR="$settings" QUORBEL_HEADLESS=1 timeout 120 "$shot" --favorite "$dir/fixture" Fixture \
    > /dev/null 2> "$dir/prepare.err" || { cat "$dir/prepare.err" >&2; fail "favourite 1 could not be stored"; }
done

# The headless picture first.
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/browser.tga" --alsa null \
  > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
band=$(sed -n 's/^band //p' "$dir/shot.out")
set -- $(sed -n 's/^menu //p' "$dir/shot.out") $(sed -n 's/^item //p' "$dir/shot.out") \
  $(sed -n 's/^kinds //p' "$dir/shot.out") $(sed -n 's/^browser //p' "$dir/shot.out")
[ -n "$band" ] && [ $# -eq 10 ] || { cat "$dir/shot.out" >&2; fail "the headless picture gave no points"; }
menu_x=$1 menu_y=$2 item_x=$3 item_y=$4 kinds_x=$5 kinds_y=$6
area="$7 $8 $9 ${10}"

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# The start-up picture may have been the window found first: the main window is the one left.
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
xdo windowfocus --sync "$window"
xdo key shift+F5
click_at() {
  point_to "$window" "$1" "$2"
  xdo mousedown 1
  xdo mouseup 1
}
click_at "$menu_x" "$menu_y"
# The open menu lights its item under the pointer as the headless one did.
point_to "$window" "$item_x" $((item_y - 2))
click_at "$item_x" "$item_y"
click_at "$kinds_x" "$kinds_y"
# Waits (at most 30 s) until the browser's rectangle of the screenshot matches the picture.
tries=0
until timeout 5 xwd -id "$window" -silent > "$dir/shot.xwd" 2> "$dir/compare.txt" &&
      "$compare" "$dir/shot.xwd" "$dir/browser.tga" $area > "$dir/compare.txt" 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || { cat "$dir/compare.txt" >&2; fail "the browser differs from the headless picture"; }
  sleep 0.2
done
# The listing: the icons' column (the icon's 16 and a gap of 1) and the names' column (the pane's
# default), one row per file of a listed type in the folder's own order.
set -- --columns 2 "17|155" --titles 2 "|Name"
for name in $(ls -U "$dir/fixture/kinds" | grep -E '\.(ens|mdl|ssf|wav|zir|tga|bmp|txt)$'); do
  set -- "$@" --row 2 "|$name"
done
captions_read_whole "$window" 95 "$@" || fail "the browser's listing has names that are not whole in their cells"

# File (the bar's first title), then E&xit, the second item of its menu just below the bar. The
# menu is open once the item's point lies in another window than the main window.
pointed() {
  WINDOW=
  eval "$(timeout 10 xdotool getmouselocation --shell)"
  echo "$WINDOW"
}
# Whether the pointer, put 47 pixels below the bar, lies over the File menu (not the window).
over_file_menu() {
  point_to "$window" 15 47
  [ "$(pointed)" != "$window" ]
}
click_in "$window" 15 10
wait_for "the File menu to open under the pointer" over_file_menu
xdo click 1
program_ends "File > Exit"
settings=$(find "$dir" -path "$dir/shot" -prune -o -name settings -type f -print | head -n 1)
[ -n "$settings" ] || fail "no settings file"
grep -q 'Browser Current Favorite 1 Path=' "$settings" || { cat "$settings" >&2; fail "the favourite's place is not kept"; }
echo "browser test: the browser matches the headless picture; File > Exit keeps the favourite's place"
