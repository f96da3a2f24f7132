#!/bin/sh
# The program's message boxes answered with the mouse on a real display (run on a virtual X server,
# screen 1024 x 768): one table of boxes and buttons, each button clicked with xdotool at its
# place in the box, its answer checked where the user sees it: the box closes, and what the
# answer starts happens or does not. Escape and Return answer as the boxes give them.
#
#   boxes_test.sh QUORBEL SETTINGS_WINDOWS_SHOT
set -u
program=$1
shot=$2
test_name="boxes test"
. "$(dirname "$0")/../xvfb_test_common.sh"

settings="$dir/user/Vellmark/Orvendel/settings"
mkdir -p "$dir/user/Vellmark/Orvendel" "$dir/src" "$dir/bin"
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/src/demo.ens"
printf 'no ensemble\n' > "$dir/plain.ens"
QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1006 30003 -- --device File > "$dir/menu.txt" 2> /dev/null ||
  fail "the headless menu places failed"
menu_items="$dir/menu.txt"

# Starts the program with the settings (the batch folders SOURCE and DESTINATION) and ARGUMENTS,
# and waits for its main window alone.
#   start SOURCE DESTINATION [ARGUMENT...]
start() {
  printf '; Quorbel settings 1\nsz BatchSrc=%s\nsz BatchDest=%s\n' "$1" "$2" > "$settings"
  shift 2
  # No web browser can start: the About box's link gets its box.
  env -u QUORBEL_HEADLESS PATH="$dir/bin" "$program" --device File "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  [ $# -gt 0 ] && return 0
  find_window Quorbel
  main=$window
}
# Waits (at most 30 s) until the window $1 is gone or hidden; fails saying $2 does not close.
gone() {
  wait_for "$2 to close" window_hidden "$1"
}
# Clicks with the command $1 and its arguments, once, and waits until the window $WINDOW_GOING is
# gone.
click_away() {
  "$@"
  gone "$WINDOW_GOING" "$WHAT"
}
# Clicks button INDEX (from 0) of the COUNT buttons of the message box $box: 75 x 22 pixels each,
# 10 apart, centred in the row 12 pixels above the box's bottom.
click_button() {
  row=$(($2 * 75 + ($2 - 1) * 10))
  click_in "$box" $(((W - row) / 2 + $1 * 85 + 37)) $((H - 23))
}
# Opens the batch dialog (File > Batch Processing...) and sets $batch to it.
open_batch() {
  choose 1006
  box_of "Batch Processing" "" "File > Batch Processing..."
  batch=$box
}
# Start and Cancel of the batch dialog.
# Start, and the box it opens as $box.
start_batch() {
  click_in "$batch" 287 277
  box_of Quorbel "$batch" "$1"
}
cancel_batch() {
  WINDOW_GOING=$batch WHAT="the batch dialog's Cancel"
  click_away click_in "$batch" 371 277
}
# Fails when a box of the program other than $main and the windows $1 shows.
no_box() {
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    case " $main $1 " in *" $w "*) continue ;; esac
    fail "$2: the window '$(timeout 10 xdotool getwindowname "$w")' shows"
  done
}

# 1. The batch dialog's boxes with a destination that does not exist: OK clicked, then Escape and
#    Return (both OK) on the same box opened again.
start "$dir/src/" "$dir/none/"
startup_done
open_batch
for answer in click Escape Return; do
  start_batch "Start with no destination folder"
  WINDOW_GOING=$box WHAT="the box 'Your destination folder does not exist!' answered with $answer"
  if [ $answer = click ]; then
    click_away click_button 0 1
  else
    xdo windowfocus --sync "$box"
    xdo key $answer
    gone "$box" "$WHAT"
  fi
done
cancel_batch
# 2. The About box: OK clicked; Escape; Return; its link with no browser gives its box, whose OK
#    clicked leaves the About box open.
for answer in click Escape Return; do
  choose 30003
  box_of "About Quorbel" "" "? > About"
  about=$box
  WINDOW_GOING=$about WHAT="the About box answered with $answer"
  if [ $answer = click ]; then
    click_away click_in "$about" 250 104
  else
    xdo windowfocus --sync "$about"
    xdo key $answer
    gone "$about" "$WHAT"
  fi
done
choose 30003
box_of "About Quorbel" "" "? > About"
about=$box
click_in "$about" 82 104
box_of "About Quorbel" "$about" "the link with no browser"
WINDOW_GOING=$box WHAT="the box 'Problems when starting the Internet browser.'"
click_away click_button 0 1
timeout 10 xdotool getwindowname "$about" > /dev/null 2>&1 || fail "the browser's box took the About box with it"
WINDOW_GOING=$about WHAT="the About box"
click_away click_in "$about" 250 104
stop_program

# 3. The source is the destination: the overwrite question. No clicked: the batch does not run
#    (no further box, no log); Yes clicked: it goes on to "Please select at least one file type!",
#    whose OK is clicked; Return answers Yes, and Escape leaves the question open.
start "$dir/src/" "$dir/src/"
startup_done
open_batch
start_batch "Start into the source folder"
WINDOW_GOING=$box WHAT="the overwrite question answered No"
click_away click_button 1 2
no_box "$batch" "after No"
[ ! -e "$dir/src/BatchLog.txt" ] || fail "No ran the batch"
start_batch "Start into the source folder"
question=$box
WINDOW_GOING=$box WHAT="the overwrite question answered Yes"
click_away click_button 0 2
box_of Quorbel "$batch" "Yes with no file type chosen"
WINDOW_GOING=$box WHAT="the box 'Please select at least one file type!'"
click_away click_button 0 1
start_batch "Start into the source folder"
question=$box
xdo windowfocus --sync "$question"
xdo key Escape
box_of Quorbel "$batch" "Escape on the overwrite question"
[ "$box" = "$question" ] || fail "Escape answered the overwrite question"
xdo key Return
gone "$question" "the overwrite question answered with Return"
box_of Quorbel "$batch" "Return on the overwrite question"
WINDOW_GOING=$box WHAT="the box 'Please select at least one file type!' after Return"
click_away click_button 0 1
cancel_batch
stop_program

# 3b. A batch over a source holding a file that is no ensemble, Ensembles chosen (the first kind
#    switch): the warning "Some files could not be correct converted" after the run, its OK
#    clicked; the batch's log is there.
mkdir -p "$dir/bad" "$dir/out"
cp "$dir/plain.ens" "$dir/bad/plain.ens"
start "$dir/bad/" "$dir/out/"
startup_done
open_batch
click_in "$batch" 57 178
start_batch "a batch over a file that is no ensemble"
WINDOW_GOING=$box WHAT="the warning 'Some files could not be correct converted'"
click_away click_button 0 1
[ -n "$(find "$dir/bad" "$dir/out" -name BatchLog.txt)" ] || fail "the batch over a file that is no ensemble left no log"
kill -0 "$pid" 2> /dev/null || fail "the program ended after the batch's warning"
stop_program

box=
# 4. At start-up, a file that is no ensemble: its box's OK clicked, the program goes on.
start "$dir/src/" "$dir/src/" "$dir/plain.ens"
# The box and the main window share the title: the box is the low one.
main=
box_tries=0
while :; do
  for w in $(timeout 10 xdotool search --onlyvisible --name '^Quorbel$' 2>/dev/null); do
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -lt 200 ] && box=$w && W=$WIDTH && H=$HEIGHT
  done
  [ -n "${box-}" ] && break
  box_tries=$((box_tries + 1))
  [ $box_tries -lt 150 ] || fail "no box for the file that is no ensemble"
  sleep 0.2
done
WINDOW_GOING=$box WHAT="the start-up's box"
click_away click_button 0 1
kill -0 "$pid" 2>/dev/null || fail "the program ended after the start-up's box"
stop_program
echo "$test_name: every button of the batch, About and start-up boxes answers a click; Escape and Return answer as they should"
