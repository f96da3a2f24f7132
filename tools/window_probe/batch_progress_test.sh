#!/bin/sh
# The batch processing dialog on a real display (run on a virtual X server, screen 1024 x 768): File >
# Batch Processing..., chosen with xdotool, opens the dialog with the stored folders; after a
# click on Ensembles it equals the headless picture of that state, and Start converts the
# source's ensembles (200 of them) into the destination with its log, while the progress window
# "Processing" shows its bar growing (more of its pixels in the bar's colour as the job goes on).
# Where the program has not painted the progress window yet, it shows its background colour.
#
#   batch_progress_test.sh QUORBEL BATCH_DIALOG_SHOT COMPARE_SHOT COUNT_SHOT_PIXELS
set -u
program=$1
shot=$2
compare=$3
count_pixels=$4
test_name="batch progress test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir -p "$dir/src/sub" "$dir/dest"
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/src/sub/demo.ens"
n=1
while [ $n -lt 200 ]; do
  cp "$dir/src/sub/demo.ens" "$dir/src/demo$n.ens"
  n=$((n + 1))
done
. "$(dirname "$0")/batch_common.sh"
open_batch_dialog
# Start; the progress window's bar grows as the files are converted.
click_in "$window" 287 277
box_of Processing "$window" "the progress window"
# Where the progress window shows what the program has not painted yet (as on its first frame),
# it shows its background, not what lay below it: with the program held, the window made larger
# shows its background colour over all its new part.
kill -STOP "$pid"
xdo windowsize --sync "$box" $((W + 200)) $((H + 100))
timeout 5 xwd -id "$box" -silent > "$dir/unpainted.xwd" ||
  { kill -CONT "$pid"; fail "the progress window could not be read"; }
kill -CONT "$pid"
set -- $("$count_pixels" "$dir/unpainted.xwd" "$W" 0 $((W + 200)) $((H + 100)) F0F0F0)
[ $# -eq 4 ] && [ "$1" -eq $((200 * (H + 100))) ] ||
  fail "the progress window shows ${3-no} pixels that are not its background where the program has not painted"
bar=0
# Whether the bar of the progress window shows more of its colour than $bar pixels.
bar_grown() {
  timeout 5 xwd -id "$box" -silent > "$dir/bar.xwd" 2> /dev/null || return 1
  set -- $("$count_pixels" "$dir/bar.xwd" 0 0 "$W" "$H" 3070C0)
  [ $# -eq 4 ] && [ "$1" -gt "$bar" ] && lit=$1
}
wait_for "the progress bar to show" bar_grown
bar=$lit
wait_for "the progress bar to grow from $bar pixels" bar_grown
wait_for "Start to convert the demo ensemble (its line in BatchLog.txt)" \
  grep -q "demo.ens		Writing: OK" "$dir/dest/BatchLog.txt"
[ -s "$dir/dest/sub/demo.ens" ] || fail "the converted ensemble is missing"
wait_for "the last of the 200 ensembles converted" grep -q "demo199.ens		Writing: OK" "$dir/dest/BatchLog.txt"
exit 0
