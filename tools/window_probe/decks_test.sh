#!/bin/sh
# The Player's and the Recorder's boxes on a real display (run on a virtual X server, screen 1024 x
# 768): with an empty audio work folder, View > Show Recorderbox, chosen with xdotool, opens the
# Recorder; a click on New File names the file "untitled Audiofile", and the box then equals the
# headless picture of the same box in the same state. View > Show Playerbox opens the Player
# showing "Select File", equal to its headless picture. Nothing is written into the folder. Then
# the user records in the default "Record Start By: Clock Start" mode: Rec, Pause/Go, and Space
# in the main window (the transport starts, and the recording with it); the Recorder's LENGTH,
# which read 00:00.0, counts while it records and keeps the length after Stop, and the file holds
# sound frames.
#
#   decks_test.sh QUORBEL DECK_BOX_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="deck boxes test"
. "$(dirname "$0")/../xvfb_test_common.sh"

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
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir/recorder.tga" "$dir/player.tga" "$dir/work/" \
  --alsa null
set -- $(grep '^length ' "$dir/points.txt")
[ $# -eq 5 ] || fail "the headless pictures give no place for LENGTH"
length_area="$2 $3 $4 $5"
start_main_window --alsa null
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

# The LENGTH value of the Recorder box as it read before the recording.
timeout 5 xwd -id "$recorder" -silent > "$dir/before.xwd" || fail "no screenshot of the Recorder box"
# Whether LENGTH now reads otherwise than it did then.
length_changed() {
  timeout 5 xwd -id "$recorder" -silent > "$dir/now.xwd" 2> /dev/null || return 1
  # shellcheck disable=SC2086
  ! "$compare" "$dir/now.xwd" "$dir/before.xwd" $length_area > /dev/null 2>&1
}
# Clicks the Recorder's switch NAME.
press() {
  window=$recorder
  click_at "$1"
}
press record
sleep 0.3
press pause
sleep 0.3
length_changed && fail "LENGTH changed before the recording started"
xdo windowfocus --sync "$main"
xdo key space
tries=0
until length_changed; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || fail "LENGTH stays 00:00.0 while the Recorder records"
  sleep 0.2
done
press stop
tries=0
until [ -f "$dir/work/untitled Audiofile.wav" ] && [ "$(stat -c %s "$dir/work/untitled Audiofile.wav")" -gt 1044 ]; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "the recording was not written: $(ls -l "$dir/work")"
  sleep 0.2
done
wait_for "LENGTH to show the recording's length after Stop" length_changed
echo "deck boxes test: the boxes match their pictures and LENGTH counts while the Recorder records"
