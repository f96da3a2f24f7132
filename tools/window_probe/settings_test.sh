#!/bin/sh
# The settings windows on a real display (run on a virtual X server, screen 1024 x 768), the program on
# the file device, each opened through the main menu with xdotool and compared in its client area
# with the headless picture of the same state: "?" > About (Return closes it); Settings >
# Folders... after a missing folder was typed into the audio row with Return (Escape closes it);
# System > Audio + MIDI Settings... on its device page, then its routing page after a click on
# "Routing", whose list shows its vertical scroll bar paging it and no horizontal one (Escape
# closes it and nothing is stored); Settings > OSC Settings... after a click on Activate. The
# captions of the audio setup's pages (also of its MIDI page, clicked last) and of the OSC window,
# and the titles and cells of their lists, read whole inside their rectangles, against the fonts'
# own rendering.
#
#   settings_test.sh QUORBEL SETTINGS_WINDOWS_SHOT COMPARE_SHOT CAPTION_CHECK COUNT_SHOT_PIXELS
set -u
program=$1
shot=$2
compare=$3
caption_check=$4
count_pixels=$5
test_name="settings windows test"
. "$(dirname "$0")/../xvfb_test_common.sh"

missing="$dir/no such folder"
# OSC listens on a port of this run's own, away from the range the other OSC tests use, with a
# fixed ident (the same in the headless run and on the display).
osc_port=$((20000 + $$ % 9000))
for settings_dir in "$dir" "$dir/osc"; do
  mkdir -p "$settings_dir/user/Vellmark/Orvendel"
  printf '; Quorbel settings 1\nsz OscLocalIdent=Display\ndword OscLocalPort=0x%08X\n' "$osc_port" \
    > "$settings_dir/user/Vellmark/Orvendel/settings"
done
# The headless pictures, from the same settings folder; the OSC window's from a folder of its own
# (its run listens to OSC, which the next run would take up).
picture() {
  QUORBEL_HEADLESS=1 timeout 120 "$shot" "$@" -- --device File > "$dir/shot.out" 2> "$dir/shot.err" ||
    { cat "$dir/shot.err" >&2; fail "the headless picture ($1) failed"; }
}
picture menu 30003 1264 1203 1263
cp "$dir/shot.out" "$dir/menu.txt"
menu_items="$dir/menu.txt"
picture about "$dir/about.tga"
picture folders "$missing" "$dir/folders.tga"
field=$(sed -n 's/^click //p' "$dir/shot.out" | head -n 1)
picture setup "$dir/device.tga" "$dir/routing.tga"
tab=$(sed -n 's/^click //p' "$dir/shot.out" | head -n 1)
QUORBEL_SETTINGS_DIR="$dir/osc" picture osc "$dir/osc.tga"
settings=$(find "$dir" -path "$dir/osc" -prune -o -name settings -type f -print | head -n 1)
before=$(cat "$settings" 2>/dev/null)

# Waits (at most 30 s) until the window $window is gone.
gone() {
  gone_tries=0
  while timeout 10 xdotool getwindowname "$window" > /dev/null 2>&1; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || fail "waited 30 s for $1 to close"
    sleep 0.2
  done
}

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window

choose 30003
find_window "About Quorbel"
matches about || fail "the About box differs from its headless picture"
xdo windowfocus --sync "$window"
xdo key Return
gone "the About box"

choose 1264
find_window Folders
set -- $field
click_in "$window" "$1" "$2"
xdo type --delay 20 "$missing"
xdo key Return
matches folders || fail "the Folders dialog differs from its headless picture"
xdo key Escape
gone "the Folders dialog"

choose 1203
find_window "Audio Setup"
matches device || fail "the audio setup's device page differs from its headless picture"
# The device page's fields show the program's interface, devices, rate and latencies.
captions_read_whole "$window" 1007,1002,1001 --skip MultiMedia --skip "- not selected -" --skip "44100 Hz" \
  --skip "20 ms" || fail "the audio setup's device page has captions that are not whole"
set -- $tab
click_in "$window" "$1" "$2"
matches routing || fail "the audio setup's routing page differs from its headless picture"
# Its routing list shows each title and cell inside its cell: the engine's 16 channels, the file
# device's two outputs, the rest not connected, each port after a blank (columns of half of what
# fits beside the vertical bar less the menu mark's 20, and those 20: the list's 400 less its
# borders of 3, the bar's space of 15, three column gaps of 3 and the mark, halved: 175).
set -- --columns 1 "175|175|20" --titles 1 "Channel|Device Port|"
for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
  port="- not connected -"
  [ $n -le 2 ] && port="File Out $n"
  set -- "$@" --row 1 "Out Channel $n| $port|"
done
captions_read_whole "$window" 1006 "$@" ||
  fail "the audio setup's routing page has captions or list cells that are not whole"
# Its 16 rows are more than the list (10,32 to 410,202 of the page, where caption_check placed it)
# holds: no horizontal bar shows, the columns fitting beside the vertical bar, which shows in the
# bar's colour (setup1006.form dark=), and a click on its track below the thumb brings a channel
# that lay below the list's bottom into view.
set -- $(sed -n 's/^form 1006 at //p' "$dir/captions.txt")
[ $# -eq 2 ] || fail "caption_check did not place the routing page"
list_scroll_bars "the routing list" "$window" $(($1 + 10)) $(($2 + 32)) $(($1 + 410)) $(($2 + 202)) 516861 \
  "Out Channel 12"
# The MIDI page (its tab right of Routing's): its captions and its two lists' titles, each list's
# port column what fits beside a vertical bar (195 less 6, 15 and three gaps of 3) less 40, and
# those 40 (the ports listed are the machine's own).
set -- $tab
click_in "$window" $(($1 + 95)) "$2"
captions_read_whole "$window" 1008 --columns 1 "0|125|40" --titles 1 "|Port|" --columns 2 "0|125|40" --titles 2 "|Port|" ||
  fail "the audio setup's MIDI page has captions or list titles that are not whole"
xdo windowfocus --sync "$window"
xdo key Escape
gone "the audio setup"
[ "$(cat "$settings" 2>/dev/null)" = "$before" ] || fail "Escape in the audio setup changed the settings"

choose 1263
find_window "OSC Settings"
# Activate is the switch at (132, 32) of the window's form.
osc_tries=0
while :; do
  click_in "$window" 132 32
  matches osc && break
  osc_tries=$((osc_tries + 1))
  [ $osc_tries -lt 2 ] || fail "the OSC settings window differs from its headless picture"
done
# The identifiers' list shows its three titles, each in its column (3/8, 3/8 and the rest of what
# fits beside a vertical bar: 232 less 6, 15 and three gaps of 3).
captions_read_whole "$window" 99 --columns 15 "75|75|52" --titles 15 "Identifier|Address|Port" ||
  fail "the OSC settings window has captions or list titles that are not whole"
kill -0 "$pid" 2>/dev/null || { cat "$dir/err.txt" >&2; fail "the program ended"; }
stop_program
echo "settings windows test: About, Folders, the audio setup's pages and the OSC window match their headless pictures"
