#!/bin/sh
# The snapshot list of the main window's tool pane on a real display (run on a virtual X server,
# screen 1024 x 768): keypad 0 stops audio, Shift+F6 shows the pane and xdotool clicks the list's
# row 4. The window then shows both header titles ("#" and "Name"), each with its glyphs in its
# own cell, and row 4 filled with the list's selection colour, which row 0 has none of. The bank's
# 128 slots are more rows than the list holds: its vertical scroll bar shows in the bar's colour
# against the list's white, and a click on its track below the thumb pages the list down, so that
# a slot number that lay below the list's bottom shows whole. Its columns fit beside that bar: no
# horizontal bar shows.
#
#   snapshot_list_test.sh QUORBEL SNAPSHOT_WINDOW_SHOT COUNT_SHOT_PIXELS CAPTION_CHECK
set -u
program=$1
shot=$2
count_pixels=$3
caption_check=$4
test_name="snapshot list test"
. "$(dirname "$0")/../xvfb_test_common.sh"
header=D0D0D0    # snapshots96.form: header-colour=
selected=9CB8E0  # snapshots96.form: selected=
bar=516861       # snapshots96.form: dark=

# The places of the band, the header cells and the rows, from the headless run.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/snap.tga" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless run failed"; }
band=$(sed -n 's/^band //p' "$dir/points.txt")
[ -n "$band" ] || fail "the headless run gave no menu band"
# Sets l t r b to the rectangle NAME in the window's screenshot (the band above the client area).
rect() {
  set -- $(grep "^$1 " "$dir/points.txt")
  [ $# -eq 5 ] || fail "the headless run gave no rectangle $1"
  l=$2; t=$(($3 + band)); r=$4; b=$(($5 + band))
}
# Sets same and other to the counts of pixels of colour $2 and of other colours in rectangle $1 of
# a fresh screenshot.
counted() {
  rect "$1"
  timeout 5 xwd -id "$window" -silent > "$dir/shot.xwd" 2> /dev/null || { same=0; other=0; return; }
  set -- $("$count_pixels" "$dir/shot.xwd" "$l" "$t" "$r" "$b" "$2") || fail "cannot count the screenshot's pixels"
  same=$1
  other=$3
}

env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
xdo windowfocus --sync "$window"
xdo key KP_0
xdo key shift+F6
# The pane is shown once the header's "Name" cell holds ink.
tries=0
while :; do
  counted title1 "$header"
  [ "$same" -gt 0 ] && [ "$other" -gt 0 ] && break
  tries=$((tries + 1))
  [ $tries -lt 150 ] || fail "the snapshot pane's list header does not show"
  sleep 0.2
done
counted title0 "$header"
[ "$same" -gt 0 ] && [ "$other" -gt 0 ] || fail "the header's \"#\" cell shows no title ($same fill, $other ink pixels)"

rect row4
click_in "$window" $(((l + r) / 2)) $(((t + b) / 2))
tries=0
while :; do
  counted row4 "$selected"
  [ $((same * 2)) -gt $((same + other)) ] && break
  tries=$((tries + 1))
  [ $tries -lt 150 ] || fail "the clicked row 4 does not show the selection colour ($same of $((same + other)) pixels)"
  sleep 0.2
done
counted row0 "$selected"
[ "$same" -eq 0 ] || fail "row 0, not selected, shows the selection colour in $same pixels"
counted title0 "$header"
[ "$other" -gt 0 ] || fail "the header's \"#\" cell lost its title"

# The vertical bar lies inside the list's border of 3 at its right edge, 12 pixels wide, over the
# pane's height: the number and name columns fit beside it, so no horizontal bar shows.
rect row0
row_top=$t
rect row4
row_height=$(((t - row_top) / 4))
rect list
list_l=$l list_t=$t list_r=$r list_b=$b pane_top=$((t + 3)) pane_bottom=$((b - 3))
# A page is 85 % of the pane's height; the slot to show is the first one wholly below the pane's
# bottom before the click that lies wholly inside the pane after one page.
page=$(((pane_bottom - pane_top) * 85 / 100))
slot=$(((pane_bottom - row_top) / row_height + 1))
while [ $(((slot - 1) * row_height - page)) -lt 0 ]; do slot=$((slot + 1)); done
[ $((row_top + slot * row_height - page)) -le "$pane_bottom" ] || fail "no slot lies wholly inside the list after one page"
list_scroll_bars "the snapshot list" "$window" "$list_l" "$list_t" "$list_r" "$list_b" "$bar" "$slot"
stop_program
echo "snapshot list test: both header titles show, the clicked row shows the selection colour and the vertical scroll bar, the only one, shows and pages the list"
