#!/bin/sh
# The program's dialogs on a real display (run on a virtual X server): the program renders an ensemble
# whose sample file was moved out of its folder. It asks whether to locate the file in its
# message box, whose screenshot must equal the headless picture of the same box; Return answers
# Yes. The chooser "Where is "a.wav"?" then opens on the audio work folder (seventeen files), its
# screenshot equal to the headless picture of the same state, its captions and the names its
# list shows whole inside their cells (a name wider than its column shortened with "~"). The
# folder holds more sounds than the list shows: its vertical scroll bar shows in the bar's colour
# against the list's white, and a click on its track below the thumb brings the last sound, below
# the list's bottom before, into view whole; the names fit beside that bar, so no horizontal bar
# shows. The name field clicked and emptied, the moved file's path typed and Return load the
# sample, and the render ends with no further box.
#
#   dialogs_test.sh QUORBEL DIALOG_PROBE COMPARE_SHOT CAPTION_CHECK COUNT_SHOT_PIXELS
set -u
program=$1
probe=$2
compare=$3
caption_check=$4
count_pixels=$5
test_name="dialogs test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir -p "$dir/ens" "$dir/work" "$dir/user/Vellmark/Orvendel"
"$probe" ensemble "$dir/ens" > /dev/null 2>&1 || fail "the ensemble could not be made"
mv "$dir/ens/a.wav" "$dir/work/a.wav" || fail "the sample could not be moved"
printf x > "$dir/work/b.aif"
printf x > "$dir/work/notes.txt"
long="c-a-take-with-a-name-far-longer-than-the-chooser-can-show-in-its-one-column-of-names-at-all.wav"
printf x > "$dir/work/$long"
# Thirteen more sounds: sixteen rows, three more than the list's 13; the last one sorts last.
for name in d01 d02 d03 d04 d05 d06 d07 d08 d09 d10 d11 d12 zz-last-take; do
  printf x > "$dir/work/$name.wav"
done
# The audio work folder, where the chooser starts.
printf '; Quorbel settings 1\nsz AudioWorkDir=%s\n' "$dir/work" > "$dir/user/Vellmark/Orvendel/settings"

text="$dir/ens/a.wav could not be found.
Would you like to locate / replace this file now?"
QUORBEL_HEADLESS=1 timeout 120 "$probe" box 3 Quorbel "$text" "$dir/box.tga" > /dev/null 2>&1 ||
  fail "the headless picture of the box could not be made"
QUORBEL_HEADLESS=1 timeout 120 "$probe" locate a.wav "$dir/work" "$dir/locate.tga" > /dev/null 2>&1 ||
  fail "the headless picture of the chooser could not be made"

env -u QUORBEL_HEADLESS "$program" "$dir/ens/missing.ens" --out "$dir/out.wav" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
matches box || fail "the message box differs from its headless picture"
xdo windowfocus --sync "$window"
xdo key Return
find_window 'Where is "a\.wav"\?'
matches locate || fail "the chooser differs from its headless picture"
# Its one column is as wide as the rows fit beside the vertical bar: the list's 460 less its two
# borders of 3, the bar's space of 15 and the column's gap of 3; the name field and the type menu
# show the program's texts.
captions_read_whole "$window" 160 --skip "New Folder" --columns 5 436 --titles 5 Name --row 5 a.wav --row 5 b.aif \
  --row 5 "$long" || fail "the chooser's captions or listed names are not whole"

# The list (control 5 of the form, 10,36 to 470,270, where caption_check placed the form) shows no
# horizontal bar, its names fitting beside the vertical one, which shows in the bar's colour
# (chooser160.form dark=) and pages the list.
set -- $(sed -n 's/^form 160 at //p' "$dir/captions.txt")
[ $# -eq 2 ] || fail "caption_check did not place the chooser's form"
list_scroll_bars "the chooser's list" "$window" $(($1 + 10)) $(($2 + 36)) $(($1 + 470)) $(($2 + 270)) 516861 \
  zz-last-take.wav

# The name field clicked and its "a.wav" erased, the path typed.
click_in "$window" 277 289
xdo windowfocus --sync "$window"
xdo key End
xdo key --repeat 10 --delay 10 BackSpace
xdo type --delay 20 "$dir/work/a.wav"
xdo key Return

# The render goes on and ends by itself (at most 30 s): no box is left waiting for an answer.
tries=0
while kill -0 "$pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || { cat "$dir/err.txt" >&2; fail "the program did not end after the chooser"; }
  sleep 0.2
done
wait "$pid"
status=$?
pid=
[ $status -eq 0 ] || { cat "$dir/err.txt" >&2; fail "the program ended with status $status"; }
[ -s "$dir/out.wav" ] || fail "no render was written"
if grep -q "referenced but not found" "$dir/err.txt"; then fail "the located sample was not loaded"; fi
echo "dialogs test: the message box and the chooser match the headless pictures and the sample loads"
