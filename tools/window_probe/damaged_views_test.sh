#!/bin/sh
# Damaged files of every kind but ensembles opened from the views that take them, on a real display
# (run on a virtual X server, screen 1024 x 768), as a user opens them: an empty file and a file cut
# at byte 8 of each kind, and a WAV file whose header promises twice the frames it holds. Sample
# maps and WAV files are dropped (as a file manager drops them) on the Sampler and WAV files on the
# tapedeck of waveforms.ens, tables and WAV files on the table "Wave" of tables.ens (made by the
# sample tool); snapshot banks are chosen from the snapshot pane's bank menu, "Load Bank 1", their
# paths typed into the chooser. Each ends in the program's message box, whose screenshot equals the
# headless picture of the box with the text that names the file; a click on its OK or Return
# answers it and the program goes on. The short WAV file is loaded with what it holds: its box says
# how many of how many frames were read and the view shows it. The File menu still opens at the
# end, and SIGTERM ends the program with 0.
#
#   damaged_views_test.sh QUORBEL DIALOG_PROBE COMPARE_SHOT XDND_DROP MAKE_SAMPLE_ENSEMBLES PANEL_RUN_SHOT SNAPSHOT_WINDOW_SHOT
set -u
program=$1
probe=$2
compare=$3
xdnd_drop=$4
make_ensembles=$5
panel_shot=$6
snapshot_shot=$7
test_name="damaged files in views test"
. "$(dirname "$0")/../xvfb_test_common.sh"

make_sample_files
source_dir="$(dirname "$0")/../.."
damaged=$dir/damaged
mkdir "$damaged" "$dir/shot"
for kind in map zir wav ssf; do
  : > "$damaged/empty.$kind"
done
head -c 8 "$source_dir/audiofiles/testdata/fuzz/mapfile/version300.map" > "$damaged/cut8.map"
# A table file's first 8 bytes: its byte order and a reserved word.
printf '\001\000\000\000\000\000\000\000' > "$damaged/cut8.zir"
head -c 8 "$dir/files/sine.wav" > "$damaged/cut8.wav"
head -c 8 "$source_dir/app/testdata/fuzz/snapshots/two-slots.ssf" > "$damaged/cut8.ssf"
# A WAV file's header promising 22016 frames (16-bit mono) and 11008 of them, each at half the
# full level (unlike every sample the views show before: the loaded frames change their pictures).
{ printf 'RIFF\044\254\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\000\254\000\000'
  head -c 22016 /dev/zero | tr '\000' '\100'; } > "$damaged/short.wav"
short_text="short.wav is shorter than its header says: 11008 of its 22016 frames were read."

# Where the views of the two ensembles are, from headless runs of the same starts (settings
# folder as fresh), and the snapshot pane's Store switch, bank menu and its Load item.
for ensemble in waveforms tables; do
  QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 60 "$panel_shot" texts "$dir/files/$ensemble.ens" --alsa null \
    > "$dir/views-$ensemble.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless panel run of $ensemble.ens failed"; }
done
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 60 "$snapshot_shot" "$dir/snap.tga" "$dir/files/waveforms.ens" \
  --alsa null > "$dir/snap.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless snapshot run failed"; }
band=$(sed -n 's/^band //p' "$dir/snap.txt")
bank_menu=$(sed -n 's/^bankmenu //p' "$dir/snap.txt")
load_bank=$(sed -n 's/^loadbank //p' "$dir/snap.txt")
[ -n "$band" ] && [ -n "$bank_menu" ] && [ -n "$load_bank" ] ||
  fail "the headless snapshot run gave no menu band or bank menu: $(cat "$dir/snap.txt")"

# Sets vx, vy to the middle of the view $1 of the ensemble run now ($views), and vrect to its rectangle.
view_middle() {
  set -- $(grep "^view [0-9]*:$1 " "$views" | head -n 1)
  [ $# -eq 6 ] || fail "the headless panel run shows no view $1: $(cat "$views")"
  vx=$((($3 + $5) / 2))
  vy=$((($4 + $6) / 2))
  vrect="$3 $4 $5 $6"
}
# Whether the rectangle $vrect of two screenshots of the main window one after the other is alike
# (the view has settled); keeps the first as $dir/$1.xwd.
# shellcheck disable=SC2086
view_settled() {
  timeout 5 xwd -id "$main" -silent > "$dir/$1.xwd" 2> /dev/null &&
    timeout 5 xwd -id "$main" -silent > "$dir/alike.xwd" 2> /dev/null &&
    "$compare" "$dir/alike.xwd" "$dir/$1.xwd" $vrect > /dev/null 2>&1
}
# Whether the view $vrect has settled otherwise than it showed in $dir/before.xwd.
# shellcheck disable=SC2086
view_changed() {
  view_settled after && ! "$compare" "$dir/after.xwd" "$dir/before.xwd" $vrect > /dev/null 2>&1
}
# Drops the damaged file $2 on the view $1, from a file manager's drag ($dropper).
drop_on() {
  view_middle "$1"
  point_to "$main" "$vx" "$vy"
  timeout 40 "$xdnd_drop" "$main" "$damaged/$2" > "$dir/drop.txt" 2>&1 &
  dropper=$!
}
# Waits for the message box about the file $1, whose screenshot must equal the headless picture of
# the box saying $2; answers it with the mouse or Return, in turns, and waits until it has closed.
answers=0
message_for() {
  box_of Quorbel "" "$1: the message box"
  QUORBEL_HEADLESS=1 timeout 120 "$probe" box 0 Quorbel "$2" "$dir/expected.tga" > /dev/null 2>&1 ||
    fail "the headless picture of the box for $1 could not be made"
  matches expected "$box" || fail "$1: the box does not say: $2"
  answers=$((answers + 1))
  if [ $((answers % 2)) -eq 1 ]; then
    # OK, the one button: centred in the row 12 pixels above the box's bottom.
    click_in "$box" $((W / 2)) $((H - 23))
  else
    xdo windowfocus --sync "$box"
    xdo key Return
  fi
  window_gone "$box" "$1: the message box"
  window_shown "$main" || fail "$1: the main window has gone"
}
# Drops the damaged file $2 on the view $1 and expects the box saying $3.
drop_expecting() {
  drop_on "$1" "$2"
  message_for "$2 on $1" "$3"
  wait "$dropper" || fail "$2 on $1: the drop did not end: $(cat "$dir/drop.txt")"
}
# Drops the short WAV file on the view $1: its box, and the view shows the frames it held.
drop_short_on() {
  view_middle "$1"
  wait_for "the view $1 to settle" view_settled before
  drop_expecting "$1" short.wav "$short_text"
  wait_for "the view $1 to show short.wav" view_changed
}

# Two runs, tables.ens first: the second starts with the settings the first left, and the snapshot
# pane, which moves the views, opens only in the second, after its drops.
views=$dir/views-tables.txt
start_main_window "$dir/files/tables.ens" --alsa null
for kind in empty cut8; do
  drop_expecting Wave $kind.zir "Not a valid Table file !
$damaged/$kind.zir"
done
for kind in empty cut8; do
  drop_expecting Wave $kind.wav "The file $kind.wav seems to be corrupt !"
done
drop_short_on Wave
open_bar_menu 15
xdo key Escape
window_gone "$menu" "the File menu"
term_program "tables.ens"

views=$dir/views-waveforms.txt
start_main_window "$dir/files/waveforms.ens" --alsa null
for kind in empty cut8; do
  drop_expecting Sampler $kind.map "Couldn't accept dropped file!
Sample-Map is corrupt.
$damaged/$kind.map"
done
for kind in empty cut8; do
  drop_expecting Sampler $kind.wav "Adding Audio-File $damaged/$kind.wav failed!"
done
drop_short_on Sampler
for kind in empty cut8; do
  drop_expecting Tape $kind.wav "Couldn't accept dropped file!
The file $kind.wav seems to be corrupt !"
done
drop_short_on Tape
# The snapshot pane (Shift+F6), its bank menu's Load item, the bank's path typed into the chooser.
xdo windowfocus --sync "$main"
xdo key shift+F6
for kind in empty cut8; do
  click_in "$main" "${bank_menu% *}" $((band + ${bank_menu#* }))
  click_in "$main" "${load_bank% *}" $((band + ${load_bank#* }))
  find_window "Open Snapshots"
  xdo windowfocus --sync "$window"
  xdo type --delay 20 "$damaged/$kind.ssf"
  xdo key Return
  message_for "$kind.ssf" "Not a valid Snapshot file !
$damaged/$kind.ssf"
done
window=$main
open_bar_menu 15
xdo key Escape
window_gone "$menu" "the File menu"
term_program "waveforms.ens"
echo "$test_name: every damaged file opened from its view was named in a message box and the program went on"
