#!/bin/sh
# The captions of the real program read whole on a display (run on a virtual X server, screen
# 1024 x 800): the main window's toolbox, the snapshot pane (Shift+F6) with its list cell by
# cell, the browser pane (Shift+F5) and the properties window (View > Show Properties) on each
# page its buttons show, for the ensemble and, after a double-click on the instrument's frame,
# for the instrument.
# Then, on the decor ensemble with hints on (the toolbox's "?"), the hint over the text view
# "Caption" shows its name whole. Each screenshot is checked by caption_check against the fonts' own rendering of every caption of the forms the window shows:
# each caption's glyph pixels where its control's rectangle puts them, no row or column missing.
# A check that fails is taken again until the window has settled.
#
#   captions_test.sh QUORBEL CAPTION_CHECK MAKE_SAMPLE_ENSEMBLES PANEL_RUN_SHOT
set -u
program=$1
caption_check=$2
make_samples=$3
panel_shot=$4
test_name="captions test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# Where the demo's instrument frame lies in the main window, from the headless run of the same
# start (settings of its own).
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$panel_shot" pictures "$dir/shot" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless run failed"; }
set -- $(sed -n 's/^frame //p' "$dir/points.txt")
[ $# -eq 2 ] || fail "the headless run gives no instrument frame: $(cat "$dir/points.txt")"
frame_x=$1
frame_y=$2


env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
# The toolbox; its load field and rate menu are the program's.
captions_read_whole "$window" 158 || fail "the toolbox's captions are not whole"

# The browser pane (Shift+F5), on the page it opens with.
xdo windowfocus --sync "$window"
xdo key shift+F5
captions_read_whole "$window" 95 || fail "the browser pane's captions are not whole"
# The snapshot pane: its morph ends show the program's names.
xdo windowfocus --sync "$window"
xdo key KP_0
xdo key shift+F6
# Its list: the number column of 28 and the name column of 140, the demo's 128 empty slots.
set -- --columns 1 "28|140" --titles 1 "#|Name"
slot=1
while [ $slot -le 128 ]; do
  set -- "$@" --row 1 "$slot|<empty>"
  slot=$((slot + 1))
done
captions_read_whole "$window" 96 --skip default "$@" || fail "the snapshot pane's captions or list cells are not whole"

show_properties
# The ensemble's pages behind the first three page buttons (the head shows the buttons it has
# in the first slots, with their own titles): the label page above each.
for page in 1:141 2:5 3:143; do
  slot=${page%%:*}
  form=${page#*:}
  click_in - $((X + 27 + (slot - 1) * 52)) $((Y + 32))
  # The function page's file field and control-rate menu and the send page's device and OSC
  # menus show the ensemble's own.
  captions_read_whole "$props" "9,$form" --skip File --skip 192000 --skip None --skip Source --skip "OSC Target" ||
    fail "the properties page $form (button $slot) has captions that are not whole"
done
kill -TERM "$pid"
program_ends

mkdir "$dir/samples"
"$make_samples" "$dir/samples" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample ensembles were not written"; }
# Settings of its own: the properties window the first run left open would reopen over the view.
mkdir "$dir/hints"
QUORBEL_SETTINGS_DIR="$dir/hints" env -u QUORBEL_HEADLESS "$program" --alsa null "$dir/samples/decor.ens" \
  > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
# The hints switch is the toolbox's last (384 to 408 of the toolbox, below the menu bar); the
# text view "Caption" lies at 110 to 238, 252 to 264 of the window.
# The switch is clicked once the toolbox is drawn (a second click would turn the hints off
# again); the pointer then comes to the view, and goes away and back while no hint shows.
captions_read_whole "$window" 158 || fail "the toolbox's captions are not whole"
click_in "$window" 396 34
hint_tries=0
while :; do
  point_to "$window" 170 258
  point_to "$window" 172 258
  captions_read_whole "$window" --text 4 Caption && break
  hint_tries=$((hint_tries + 1))
  [ $hint_tries -lt 5 ] || fail "the hint over the text view does not show its name whole"
  point_to "$window" 20 300
done
kill -TERM "$pid"
program_ends

# A run of its own on the demo (the panes of the first run would move its panel): a double-click
# on the instrument's frame shows the instrument in the properties window, with its function,
# info and send and receive pages behind the same buttons.
mkdir "$dir/instrument"
QUORBEL_SETTINGS_DIR="$dir/instrument" env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window=$(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the main window is not shown"
show_properties
point_to "$window" "$frame_x" "$frame_y"
xdo click --repeat 2 --delay 80 1
click_in - $((X + 27)) $((Y + 32))
# The program hides the voice-assign group.
captions_read_whole "$props" "9,40" --skip File --skip None --skip "VOICE ASSIGN" --skip Oldest --skip Newest \
  --skip Nearest --skip Reassign || fail "the instrument's function page 40 has captions that are not whole"
for page in 2:5 3:110; do
  slot=${page%%:*}
  form=${page#*:}
  # Each page button a click of its own, not the second of a double click.
  double_click_gap
  click_in - $((X + 27 + (slot - 1) * 52)) $((Y + 32))
  # The program hides the automation group's fields and their captions.
  captions_read_whole "$props" "9,$form" --skip File --skip None --skip Source --skip "OSC Target" --skip ID \
    --skip "MAX ID" --skip "MAX ID IN USE" --skip IDs ||
    fail "the instrument's properties page $form (button $slot) has captions that are not whole"
done
kill -TERM "$pid"
program_ends
