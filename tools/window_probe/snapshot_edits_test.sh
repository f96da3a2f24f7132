#!/bin/sh
# The snapshot pane used by mouse and keys on the demo, the program running (on a private JACK
# server with the dummy driver where jackd is installed, else on the null device) on a real
# display (a virtual X server, screen 1024 x 768), each step checked on what the window shows:
# 0. A click on Cutoff makes the pane show its instrument's (Demo Synth's) snapshots.
# 1. Store opens the name editor in row A: "qqqq" typed leaves ink in the rows below the font's
#    baseline that "aaaa" leaves blank (the descenders drawn whole); "Dark" typed and Return store.
# 2. Edit > Undo empties row A at once; Edit > Redo brings "Dark" back.
# 3. Row A clicked and Delete empty it; Edit > Undo brings the name back into its row.
# 4. Cutoff dragged to its bottom and "Bright" stored in row B; Pick A on row A, Pick B on row
#    B; the morph fader dragged from end to end shows Cutoff as Bright stored it, and back as
#    Dark did; a click on the fader's track and the wheel over it move Cutoff too. With jackd
#    the program plays holding one note, and a JACK client of the test records it:
#    the recording's brightness (its steps' RMS over its RMS, over 4 s, two whole beats of the
#    demo's detuned oscillators) at end B differs from end A's by 8 % at least, and back at end
#    A it is within 4 % of what it was there.
# 5. Settings > "Set Protected" takes the bank actions out of the pane's bank menu, and
#    "Set Unprotected" puts them back.
#
#   snapshot_edits_test.sh QUORBEL SNAPSHOT_WINDOW_SHOT SETTINGS_WINDOWS_SHOT COMPARE_SHOT
#     JACK_RECORDER|- RECORDING_LEVELS
set -u
program=$1
shot=$2
menu_shot=$3
compare=$4
recorder=$5
levels=$6
test_name="snapshot edits test"
. "$(dirname "$0")/../xvfb_test_common.sh"
device="--alsa null"
rec=
if [ "$recorder" != - ] && have_jack; then
  start_private_jack 44100 256
  # One note, A 440 at velocity 100, held for a minute (480 ticks a quarter at 120 per minute).
  printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\016\000\220\105\144\203\302\000\200\105\000\000\377\057\000' > "$dir/held.mid"
  device="--jack --midi $dir/held.mid"
fi

# The places of the pane's controls and of the menu items, from the headless runs.
mkdir "$dir/shot" "$dir/menu"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/snap.tga" --alsa null \
  > "$dir/points.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pane run failed"; }
QUORBEL_SETTINGS_DIR="$dir/menu" QUORBEL_HEADLESS=1 timeout 120 "$menu_shot" menu 1050 1051 1234 -- --alsa null \
  > "$dir/menu.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless menu run failed"; }
menu_items="$dir/menu.txt"
band=$(sed -n 's/^band //p' "$dir/points.txt")
[ -n "$band" ] || fail "the headless run gave no menu band"
# Sets rect to "LEFT TOP RIGHT BOTTOM" of the line NAME; client lines ($2 = client) get the band.
rect() {
  set -- $(grep "^$1 " "$dir/points.txt") "${2-}"
  [ $# -ge 5 ] || fail "the headless run gave no rectangle $1"
  if [ "${6-}" = client ]; then rect="$2 $(($3 + band)) $4 $(($5 + band))"; else rect="$2 $3 $4 $5"; fi
}
# Keeps the screenshot of the window (of the screen while $shoot is root) as $dir/$1.xwd.
shoot=
keep() {
  if [ "$shoot" = root ]; then
    timeout 5 xwd -root -silent > "$dir/$1.xwd" 2> /dev/null || fail "no screenshot $1"
  else
    timeout 5 xwd -id "$window" -silent > "$dir/$1.xwd" 2> /dev/null || fail "no screenshot $1"
  fi
}
# Whether the part $2.. of a fresh screenshot matches $dir/$1.xwd.
part_same() {
  keep now
  # shellcheck disable=SC2086
  "$compare" "$dir/now.xwd" "$dir/$1.xwd" $2 > /dev/null 2>&1
}
part_differs() { ! part_same "$@"; }
# Waits until part $2 matches (becomes) or differs from (leaves) the kept picture $1.
becomes() { wait_for "$3" part_same "$1" "$2"; }
leaves() { wait_for "$3" part_differs "$1" "$2"; }
# Keeps $dir/$1.xwd once part $2 of the window has settled (two screenshots alike).
settled() {
  keep "$1"
  settle_tries=0
  while part_differs "$1" "$2"; do
    mv "$dir/now.xwd" "$dir/$1.xwd"
    settle_tries=$((settle_tries + 1))
    [ $settle_tries -lt 150 ] || fail "waited 30 s for $1 to settle"
    sleep 0.2
  done
}
# Chooses the command's item from its menu of the bar and waits for the menu to go.
choose_item() {
  choose "$1"
  wait_for "the menu to close" window_absent "$menu"
}
# Clicks the pane's Store switch (its middle is a client point).
click_store() {
  set -- $(grep '^store ' "$dir/points.txt")
  [ $# -eq 3 ] || fail "the headless run gave no Store switch"
  click_in "$window" "$2" $(($3 + band))
}
# Clicks the surface point NAME of the main window.
click_point() {
  point "$1"
  click_in "$window" "$px" "$py"
}

# shellcheck disable=SC2086
env -u QUORBEL_HEADLESS "$program" $device > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main_window
[ "$device" = "--alsa null" ] || record_program_on_jack
# With a recording: sets from and to to the frames of the next 4 s of it, once recorded.
span() {
  from=0
  to=0
  [ -n "$rec" ] || return 0
  rec_grown 176400
  from=$at
  to=$((at + 176400))
}
xdo windowfocus --sync "$window"
rect row0 client
row0=$rect
rect line0
rowA=$rect
rect line1
rowB=$rect
rect cutoffview
cutoffview=$rect
rect instrument
instrument=$rect
settled before "$row0"
xdo key shift+F6
leaves before "$row0" "the snapshot pane to show"
settled ensemble "$instrument"
# A click on Cutoff selects its instrument, Demo Synth, and the pane follows the selection (the
# instrument button names it); it has none yet.
point cutoff
click_in "$window" "$px" "$py"
leaves ensemble "$instrument" "the pane to show Demo Synth's snapshots"
settled emptyA "$rowA"
settled emptyB "$rowB"

# 1. The name editor keeps the descenders; "Dark" stored in row A. Each step waits for what was
# typed to show.
# (The editor's caret blinks: only the strip below the first glyph, where no caret is drawn,
# tells what it shows.)
click_store
leaves emptyA "$rowA" "Store to open the name editor in row A"
xdo type --delay 50 aaaa
rect descender
descender=$rect
settled aaaa "$descender"
xdo key BackSpace BackSpace BackSpace BackSpace
xdo type --delay 50 qqqq
leaves aaaa "$descender" "the descenders of \"qqqq\" in the name editor"
xdo key BackSpace BackSpace BackSpace BackSpace
xdo type --delay 50 Dark
xdo key Return
leaves emptyA "$rowA" "row A to show the stored snapshot"
settled dark "$rowA"
echo "$test_name: the name editor draws the descenders; Dark is stored"

# 2. Undo and redo of the store show in row A at once.
choose_item 1050
becomes emptyA "$rowA" "row A to read \"<empty>\" after Undo"
choose_item 1051
becomes dark "$rowA" "row A to read \"Dark\" again after Redo"
echo "$test_name: undo and redo of Store show in the row"

# 3. Delete and its undo.
set -- $rowA
click_in "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2))
leaves dark "$rowA" "row A to show the selection"
settled darksel "$rowA"
click_point delete
leaves darksel "$rowA" "Delete to empty row 1"
choose_item 1050
# The row reads Dark again, selected or not.
dark_again() { part_same darksel "$rowA" || part_same dark "$rowA"; }
wait_for "row A to read \"Dark\" again after Undo of Delete" dark_again
echo "$test_name: undo of Delete brings the name back"

# 4. A second snapshot with Cutoff moved, the morph ends picked, the fader moved.
settled dark_cutoff "$cutoffview"
point cutoff
point_to "$window" "$px" "$py"
xdo mousedown 1
point_to "$window" "$px" $((py + 200))
xdo mouseup 1
leaves dark_cutoff "$cutoffview" "Cutoff to move under the drag"
# The menus chosen above took the keyboard focus; without a window manager a click does not give
# it back, so the window is focused as the manager's click would.
xdo windowfocus --sync "$window"
click_store
leaves emptyB "$rowB" "Store to open the name editor in row B"
xdo type --delay 50 Bright
xdo key Return
settled bright_cutoff "$cutoffview"
click_point pickA
set -- $rowA
click_in "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2))
click_point pickB
set -- $rowB
click_in "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2))
becomes dark_cutoff "$cutoffview" "Cutoff to show end A, Dark, once both ends are picked"
span
a_from=$from a_to=$to
rect slider
set -- $rect
slider_y=$((($2 + $4) / 2))
point_to "$window" $(($1 + 6)) "$slider_y"
xdo mousedown 1
for x in $(($1 + 30)) $(($1 + 60)) $(($3 - 7)); do point_to "$window" "$x" "$slider_y"; done
xdo mouseup 1
becomes bright_cutoff "$cutoffview" "Cutoff to follow the morph fader dragged to end B, Bright"
span
b_from=$from b_to=$to
point_to "$window" $(($3 - 7)) "$slider_y"
xdo mousedown 1
point_to "$window" $(($1 + 30)) "$slider_y"
point_to "$window" $(($1 + 6)) "$slider_y"
xdo mouseup 1
becomes dark_cutoff "$cutoffview" "Cutoff to come back to end A's value"
span
c_from=$from c_to=$to
echo "$test_name: the morph fader dragged moves Cutoff between the two snapshots"
click_in "$window" $((($1 + $3) / 2)) "$slider_y"
leaves dark_cutoff "$cutoffview" "Cutoff to follow a click on the fader's track"
settled middle "$cutoffview"
part_same bright_cutoff "$cutoffview" && fail "the middle of the track gives end B's Cutoff"
click_in "$window" $((($1 + $3) / 2)) "$slider_y" 4
leaves middle "$cutoffview" "Cutoff to follow the wheel over the fader"
echo "$test_name: a click on the track and the wheel move Cutoff"

# 5. Protection takes the bank actions out of the bank menu. The menu may be a window of its
# own: the screen is compared, around the place of its Load item.
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
set -- $(grep '^bankmenu ' "$dir/points.txt")
bank_x=$2
bank_y=$(($3 + band))
set -- $(grep '^loadbank ' "$dir/points.txt")
load_x=$((X + $2))
load_y=$((Y + $3 + band))
actions="$((load_x - 15)) $((load_y - 5)) $((load_x + 40)) $((load_y + 5))"
# Opens the bank menu, keeps the screen's picture of the action's place as $1, closes the menu.
bank_menu() {
  click_in "$window" "$bank_x" "$bank_y"
  shoot=root
  settled "$1" "$actions"
  shoot=
  xdo key Escape
}
bank_menu open
choose_item 1234
bank_menu protected
shoot=root
part_same open "$actions" && fail "the bank menu still offers its actions once protected"
shoot=
choose_item 1234
bank_menu unprotected
"$compare" "$dir/unprotected.xwd" "$dir/open.xwd" $actions > /dev/null 2>&1 ||
  fail "Set Unprotected does not bring the bank actions back"
echo "$test_name: Set Protected and Set Unprotected take the bank actions out and back"
[ -n "$rec" ] || { stop_program; exit 0; }

# The recording's brightness at both ends.
touch "$dir/stop"
wait "$rec" || { cat "$dir/rec.err" >&2; fail "the recorder failed"; }
rec=
stop_program
brightness() {
  "$levels" "$dir/rec.wav" "$1" "$2" > "$dir/levels.txt" || fail "the recording cannot be read"
  sed -n 's/^brightness //p' "$dir/levels.txt"
}
a=$(brightness "$a_from" "$a_to")
b=$(brightness "$b_from" "$b_to")
c=$(brightness "$c_from" "$c_to")
echo "$test_name: brightness at end A $a, at end B $b, at end A again $c"
awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
  d = b - a; if (d < 0) d = -d
  e = c - a; if (e < 0) e = -e
  exit !(a > 0 && d >= 0.08 * a && e <= 0.04 * a)
}' || fail "the morph does not move the sound's brightness between the snapshots' (A $a, B $b, A again $c)"
echo "$test_name: the morph moves the sound's brightness from one snapshot's to the other's and back"
