#!/bin/sh
# Typing into fields plays nothing (run on a virtual X server, screen 1024 x 768): the program
# plays the embedded demo instrument (silent until a note plays it) through a private JACK server
# (the dummy driver), its transport on a MIDI file whose one note sounds at the start, and
# records its output. Thirty characters (letters, capitals, digits, blanks, keypad digits) are
# typed with xdotool into each text and value field of the OSC settings, the Folders dialog, the
# properties window's Tune field, the snapshot pane's name editor (opened by Store) and the folder
# chooser of the batch dialog; the chooser takes the first click on OK after the typed path. A typed key that reached the computer keyboard's notes would sound; Space would
# restart the transport and its note; keypad 0 would switch audio off. The recording from the
# start of the typing to the end of the chooser must therefore be silent, and a note typed into
# the main window afterwards must sound (so that the silence is no audio switched off). Without
# jackd the test is skipped (status 77).
#
#   typing_test.sh QUORBEL SETTINGS_WINDOWS_SHOT RECORDING_LEVELS CLOSE_REQUEST SNAPSHOT_WINDOW_SHOT
set -u
program=$1
shot=$2
levels=$3
close_request=$4
snapshot_shot=$5
test_name="typing test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
start_private_jack 48000 256

mkdir -p "$dir/user/Vellmark/Orvendel" "$dir/src" "$dir/dest"
printf '; Quorbel settings 1\nsz BatchSrc=%s\nsz BatchDest=%s\n' "$dir/src/" "$dir/dest/" > "$dir/user/Vellmark/Orvendel/settings"
# One track: C4 for a quarter note at 480 ticks a quarter (0.5 s at the default tempo).
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\015\000\220\074\120\203\140\200\074\000\000\377\057\000' > "$dir/phrase.mid"
typed='qwe Lz 2345 QWERTY zxcv 0 ,./;'
QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1263 1264 1006 -- --device File > "$dir/menu.txt" 2> /dev/null ||
  fail "the headless menu places failed"
menu_items="$dir/menu.txt"
# Where the snapshot pane's Store switch lies (below the menu band), from the headless picture of
# the pane made in a settings folder of its own.
mkdir "$dir/snapshot"
QUORBEL_SETTINGS_DIR="$dir/snapshot" QUORBEL_HEADLESS=1 timeout 120 "$snapshot_shot" "$dir/snap.tga" --alsa null \
  > "$dir/snap.txt" 2> /dev/null || fail "the headless snapshot pane failed"
band=$(sed -n 's/^band //p' "$dir/snap.txt")
store=$(sed -n 's/^store //p' "$dir/snap.txt")
[ -n "$band" ] && [ -n "$store" ] || fail "the headless snapshot pane gave no menu band or Store position"

# Types the characters and keypad digits into the window $1, which holds the keyboard.
type_into() {
  xdo windowfocus --sync "$1"
  xdo type --delay 20 "$typed"
  xdo key --delay 20 KP_1 KP_0 KP_5
}

env -u QUORBEL_HEADLESS "$program" --jack --midi "$dir/phrase.mid" --record "$dir/out.wav" \
  > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done
# The silent stretch starts 2 s into the recording, when the phrase's note and its release have
# ended however late the window came up.
wait_for "the recording to hold 2 s" recorded_at_least 96000
start=$(recorded)

# The OSC settings' text and value fields (Local Identifier, Local Port, Time Offset, the remote
# Identifier, Host and Port, Message), each typed into and left with Escape.
choose 1263
find_window "OSC Settings"
osc=$window
for field in "214 52" "157 92" "157 220" "214 306" "214 326" "157 346" "214 370"; do
  set -- $field
  click_in "$osc" "$1" "$2"
  type_into "$osc"
  xdo key Escape
done
timeout 10 "$close_request" "$osc" || fail "the close request cannot be sent"
window_gone "$osc" "the OSC settings"
# The Folders dialog's seven folder fields, each in a dialog of its own: typed into, then Escape
# closes the dialog with nothing kept.
for field_y in 22 50 78 106 134 162 190; do
  choose 1264
  find_window Folders
  folders=$window
  click_in "$folders" 272 "$field_y"
  type_into "$folders"
  xdo key Escape
  window_gone "$folders" "the Folders dialog"
done
# The properties window's Tune field (the ensemble's function page, page button 1), opened by a
# double click; Escape leaves it.
window=$main
show_properties
click_in "$props" 27 32
point_to "$props" 171 137
xdo click --repeat 2 --delay 80 1
type_into "$props"
xdo key Escape
timeout 10 "$close_request" "$props" || fail "the close request cannot be sent"
window_gone "$props" "the properties window"
# The snapshot pane (Shift+F6): Store opens the name editor in the first free row of the demo,
# which is typed into and left with Escape; Shift+F6 hides the pane again.
xdo windowfocus --sync "$main"
xdo key shift+F6
click_in "$main" "${store% *}" $((band + ${store#* }))
type_into "$main"
xdo key Escape
xdo key shift+F6
# The batch dialog's folder chooser for the source: typed into its name field, which is emptied
# again; then OK clicked once.
choose 1006
find_window "Batch Processing"
batch=$window
click_in "$batch" 383 63
find_window "Please choose where to start batch"
chooser=$window
click_in "$chooser" 277 289
type_into "$chooser"
# The field emptied again: OK takes the folder shown.
xdo key --repeat 40 --delay 10 BackSpace
click_in "$chooser" 347 343
window_gone "$chooser" "the chooser after one click on OK"
xdo windowfocus --sync "$batch"
xdo key Escape
window_gone "$batch" "the batch dialog"

# What was typed has reached the recording; then a note typed into the main window sounds.
recording_grown 24000
typed_end=$(recorded)
xdo windowfocus --sync "$main"
xdo keydown z
recording_grown 24000
xdo keyup z
timeout 10 "$close_request" "$main" || fail "the close request cannot be sent"
program_ends
"$levels" "$dir/out.wav" "$start" "$typed_end" > "$dir/levels.txt" || fail "the recording cannot be read"
between=$(sed -n 's/^between //p' "$dir/levels.txt")
after=$(sed -n 's/^after //p' "$dir/levels.txt")
awk -v b="$between" 'BEGIN { exit !(b <= -90) }' || fail "typing into the fields sounded: $between dB"
awk -v a="$after" 'BEGIN { exit !(a > -40) }' || fail "the note typed into the main window is silent: $after dB"
echo "$test_name: typing into the fields stayed silent ($between dB); a note in the main window sounded ($after dB)"
