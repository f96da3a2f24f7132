#!/bin/sh
# The Player's and the Recorder's boxes on a real display (run on a virtual X server, screen 1024 x
# 768): with an empty audio work folder, View > Show Recorderbox, chosen with xdotool, opens the
# Recorder; a click on New File names the file "untitled Audiofile", and the box then equals the
# headless picture of the same box in the same state. View > Show Playerbox opens the Player
# showing "Select File", equal to its headless picture. Nothing is written into the folder.
#
#   decks_test.sh QUORBEL DECK_BOX_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="deck boxes test"
. "$(dirname "$0")/../xvfb_test_common.sh"

start() {
  env -u QUORBEL_HEADLESS "$program" --alsa null "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
}
# Chooses the View menu's item at row offset $1 (pixels from the menu's top); the menu is a window
# other than $2 (when given).
view_item() {
  open_bar_menu 212 "${2-}"
  click_in - $((MX + 20)) $((MY + $1))
}
# Waits for the program's window titled $1 and sets $box to it.
box_titled() {
  window_titled "$1"
  box=$titled
}

mkdir "$dir/work"
# The headless pictures, from the same settings folder; they store the work folder.
QUORBEL_HEADLESS=1 timeout 20 "$shot" "$dir/recorder.tga" "$dir/player.tga" "$dir/work/" --alsa null \
  2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
start
find_window Quorbel
startup_done
# View's rows: Show Hints, a separator, Show Properties (at 42), Browser, Snapshots, Map Editor,
# Show Playerbox (at 106), Show Recorderbox (at 122).
view_item 122
box_titled Recorder
recorder=$box
eval "$(timeout 10 xdotool getwindowgeometry --shell "$recorder")"
# New File (control 28) sits at (280, 117) of the box.
click_in - $((X + 280)) $((Y + 117))
matches recorder "$recorder" || fail "the Recorder box differs from the headless picture"
view_item 106 "$recorder"
box_titled Player
matches player "$box" || fail "the Player box differs from the headless picture"
[ -z "$(ls -A "$dir/work")" ] || fail "the work folder is not empty: $(ls "$dir/work")"
