#!/bin/sh
# The editors used while the program plays (run on a virtual X server, screen 1024 x 800): the
# real program plays sampler.ens (made by the sample tool: a phrase plays its three Samplers)
# through the null audio device, and xdotool, as a user's hand, works on what the audio thread
# reads meanwhile:
# - the first Sampler ("Quality 0") clicked on the panel, View > Map Editor opens its map, and
#   the sample page's "Loop" switch is clicked on and off;
# - the instrument's Level fader dragged down and up;
# - Shift+F6 shows the snapshot pane, Store edits the name proposal, "Take" typed and Return
#   stores it;
# - View > Show Properties, page button 1, TUNE double-clicked, 3 typed and Return;
# then a close request must end the program with status 0. Under ThreadSanitizer (./test tsan)
# the program ends with another status after any report, and the test fails on any report
# written to its errors.
#
#   editors_playing_test.sh QUORBEL MAKE_SAMPLE_ENSEMBLES PANEL_RUN_SHOT SNAPSHOT_WINDOW_SHOT CLOSE_REQUEST
set -u
program=$1
make_ensembles=$2
panel_shot=$3
snapshot_shot=$4
close_request=$5
test_name="editors while playing test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir "$dir/files" "$dir/shot"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
ensemble=$dir/files/sampler.ens
# Where the views are, from the headless run of the same start (settings folder as fresh).
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 60 "$panel_shot" texts "$ensemble" --alsa null \
  > "$dir/views.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless panel run failed"; }
# The middle of the first view named $1 (on any panel): sets vx, vy and vtop, vbottom.
view_middle() {
  set -- $(grep "^view [0-9]*:$1 " "$dir/views.txt" | head -n 1)
  [ $# -eq 6 ] || fail "the headless panel run shows no view $1: $(cat "$dir/views.txt")"
  vx=$((($3 + $5) / 2))
  vy=$((($4 + $6) / 2))
  vtop=$4
  vbottom=$6
}
# Where the snapshot pane's Store switch lies below the menu band (the window's layout, from the
# headless run of the snapshot window).
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 60 "$snapshot_shot" "$dir/snap.tga" --alsa null \
  > "$dir/snap.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless snapshot run failed"; }
band=$(sed -n 's/^band //p' "$dir/snap.txt")
store=$(sed -n 's/^store //p' "$dir/snap.txt")
[ -n "$band" ] && [ -n "$store" ] || fail "the headless snapshot run gave no menu band or Store position"

env -u QUORBEL_HEADLESS "$program" "$ensemble" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main_window

# The Sampler selected, its map in the editor, the loop switched on and off.
view_middle Quality_0
click_in "$main" "$vx" "$vy"
open_bar_menu 212
click_in - $((MX + 20)) $((MY + 90))
window_titled "Sample Map Editor"
editor=$titled
eval "$(timeout 10 xdotool getwindowgeometry --shell "$editor")"
# "Loop" of the sample page (below the header and the matrix, 272 pixels down) at 6,4 to 76,22.
for turn in on off; do
  click_in "$editor" 41 $((272 + 13))
  double_click_gap
done
# The editor moved off the main window (it opens over the menu bar), as a user moves it aside.
xdo windowmove "$editor" 560 300
wait_for "the map editor to move aside" shown_at 560 300

# The Level fader dragged to its bottom and back up.
view_middle Level
point_to "$main" "$vx" "$vy"
xdo mousedown 1
point_to "$main" "$vx" $((vbottom + 40))
point_to "$main" "$vx" $((vtop - 20))
xdo mouseup 1

# A snapshot stored under a typed name.
xdo windowfocus --sync "$main"
xdo key shift+F6
click_in "$main" "${store% *}" $((band + ${store#* }))
xdo type --delay 50 Take
xdo key Return

# The properties window: the function page, a tune typed in.
# View > Show Properties (show_properties, but the editor's window is no menu of the bar).
open_bar_menu 212 "$editor"
click_in - $((MX + 20)) $((MY + 42))
window_titled Properties
props=$titled
eval "$(timeout 10 xdotool getwindowgeometry --shell "$props")"
click_in - $((X + 27)) $((Y + 32))
point_to - $((X + 171)) $((Y + 76 + 61))
xdo click --repeat 2 --delay 80 1
xdo type 3
xdo key Return

close_window
if grep -q "ThreadSanitizer" "$dir/err.txt"; then
  cat "$dir/err.txt" >&2
  fail "the program wrote a ThreadSanitizer report"
fi
echo "$test_name: every gesture done, the program ended cleanly"
