#!/bin/sh
# The batch processing dialog on a real display (run on a virtual X server, screen 1024 x 768): File >
# Batch Processing..., chosen with xdotool, opens the dialog with the stored folders; after a
# click on Ensembles it equals the headless picture of that state, and Start converts the
# source's ensemble into the destination with its log, then says in a message box (equal to the
# headless picture of that box) how many files it converted and how many failed. A destination
# folder typed into its field (clicked, typed, Return) is the one the next Start converts into;
# typed as the source, two runs in place back the ensemble up once, never its backup.
#
#   batch_test.sh QUORBEL BATCH_DIALOG_SHOT COMPARE_SHOT DIALOG_PROBE
set -u
program=$1
shot=$2
compare=$3
probe=$4
test_name="batch dialog test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir -p "$dir/src/sub" "$dir/dest"
cp "$(dirname "$0")/../../resources/demo.ens" "$dir/src/sub/demo.ens"
. "$(dirname "$0")/batch_common.sh"
open_batch_dialog
# Start; the job ends the progress window within seconds.
click_in "$window" 287 277
wait_for "Start to convert the demo ensemble (its line in BatchLog.txt)" \
  grep -q "demo.ens		Writing: OK" "$dir/dest/BatchLog.txt"
[ -s "$dir/dest/sub/demo.ens" ] || fail "the converted ensemble is missing"
# The run's end: its counts in a message box; Return closes it.
finished_box() {
  # A window of the run that is closing may still be found first: the box is the one that stays.
  box_rounds=0
  message_box "$1"
  until shot_matches "$box" 10 done; do
    box_rounds=$((box_rounds + 1))
    [ $box_rounds -lt 15 ] || fail "$1: the box does not say that one file was converted and none failed"
    message_box "$1"
  done
  xdo windowfocus --sync "$box"
  xdo key Return
  window_gone "$box" "$1: the message box"
}
QUORBEL_HEADLESS=1 timeout 120 "$probe" box 0 Quorbel "Batch processing done: 1 file converted, 0 failed." \
  "$dir/done.tga" > /dev/null 2>&1 || fail "the headless picture of the finished batch's box could not be made"
finished_box "the finished batch"

# A destination typed into its field: clicked, the stored path selected (Home, Shift+End) and
# replaced by the typing, Return.
mkdir "$dir/typed dest"
xdo windowfocus --sync "$window"
click_in "$window" 180 112
xdo key Home shift+End
xdo type --delay 20 "$dir/typed dest/"
xdo key Return
click_in "$window" 287 277
wait_for "Start to convert into the typed folder" grep -q "demo.ens		Writing: OK" "$dir/typed dest/BatchLog.txt"
[ -s "$dir/typed dest/sub/demo.ens" ] || fail "the ensemble converted into the typed folder is missing"
finished_box "the batch into the typed folder"

# In place twice: the source typed as the destination, the overwrite question answered Yes with
# Return. The ensemble is backed up once; its backup is not converted (and backed up) again.
xdo windowfocus --sync "$window"
click_in "$window" 180 112
xdo key Home shift+End
xdo type --delay 20 "$dir/src/"
xdo key Return
for run in 1 2; do
  rm -f "$dir/src/BatchLog.txt"
  click_in "$window" 287 277
  message_box "the overwrite question of in-place run $run"
  xdo windowfocus --sync "$box"
  xdo key Return
  wait_for "in-place run $run to convert the ensemble" grep -q "demo.ens		Writing: OK" "$dir/src/BatchLog.txt"
  finished_box "in-place run $run"
done
[ -f "$dir/src/sub/Backup of demo.ens" ] || fail "the in-place run kept no backup of the ensemble"
[ -z "$(find "$dir/src" -name 'Backup of Backup of*')" ] || fail "a backup was backed up again: $(find "$dir/src" -name 'Backup of*')"
exit 0
