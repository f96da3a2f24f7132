#!/bin/sh
# The disc import dialog on a real display (run on a virtual X server, screen 1024 x 768): a Sampler's
# "AKAI Import" with one disc image configured opens the "Import" dialog with the image's drive,
# partition A and the first volume, program and sample selected; a click on partition B, made
# with xdotool, lists that partition's volume. Both states equal the headless pictures. Then the
# program itself, on an ensemble with a Sampler on its panel: a right click on the Sampler and
# "AKAI Import" chosen from its context menu open the same dialog, equal to the same picture,
# whose every caption and list cell reads whole, inside its cell.
#
# With a second image listed after another disc's, the user clicks the first drive, then the
# second, then "Load Prg as Map": the second disc's program (two samples) becomes the map.
#
#   import_test.sh QUORBEL IMPORT_DIALOG_SHOT COMPARE_SHOT IMAGE CAPTION_CHECK FIRST_IMAGE
set -u
program=$1
shot=$2
compare=$3
image=$4
caption_check=$5
first_image=$6
test_name="import dialog test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# A copy of the image, at the same path in both runs.
cp "$image" "$dir/disc.img" || fail "no image $image"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/opened.tga" "$dir/clicked.tga" "$dir/disc.img" --device File \
  > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
set -- $(sed -n 's/^click //p' "$dir/shot.out" | head -n 1)
[ $# -eq 2 ] || fail "the headless run names no click"
env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" "$dir/disc.img" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Import
matches opened || fail "the dialog as it opens differs from its headless picture"
click_in "$window" "$1" "$2"
matches clicked || fail "the dialog after the click on partition B differs from its headless picture"
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the tool ended with $status"; }

# Two images: the first drive clicked, then the second, then "Load Prg as Map".
cp "$first_image" "$dir/first.img" || fail "no image $first_image"
rm -f "$dir/done"
env -u QUORBEL_HEADLESS "$shot" --two "$dir/done" "$dir/first.img" "$dir/disc.img" --device File > "$dir/two.txt" 2> "$dir/err.txt" &
pid=$!
find_window Import
wait_for "the places of both drives and of the load switch" grep -q '^load ' "$dir/two.txt"
for place in drive1 drive2 load; do
  set -- $(grep "^$place " "$dir/two.txt" | head -n 1)
  [ $# -eq 3 ] || fail "the tool gives no place for $place"
  click_in "$window" "$2" "$3"
done
wait_for "the second disc's program to become the map" grep -q '^entries 2$' "$dir/two.txt"
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the tool ended with $status"; }

# The program: the Sampler's context menu, from the points the headless run gives.
QUORBEL_HEADLESS=1 timeout 120 "$shot" --write "$dir/sampler.ens" "$dir/disc.img" --device File 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the ensemble with the Sampler cannot be written"; }
QUORBEL_HEADLESS=1 timeout 120 "$shot" --panel "$dir/sampler.ens" "$dir/disc.img" --device File \
  > "$dir/panel.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless panel run failed"; }
point() {
  set -- $(grep "^$1 " "$dir/panel.out")
  [ $# -eq 3 ] || fail "the headless panel run gives no point $1"
  px=$2
  py=$3
}
env -u QUORBEL_HEADLESS "$program" "$dir/sampler.ens" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done
point sampler
click_in "$main" "$px" "$py" 3
menu_opened || fail "a right click on the Sampler opens no menu"
point item
click_in - $((MX + px)) $((MY + py))
find_window Import
matches opened || fail "the dialog the Sampler's context menu opens differs from its headless picture"
# Every caption of the program's dialog reads whole, against the fonts' own rendering (but those
# of the buttons the dialog hides when a Sampler opens it).
# So does every title and row of its five lists, each inside its cell: the image's drive (its
# vendor and name apart), its partitions, the volumes of A, the program and samples of the first.
captions_read_whole "$window" 107 --skip "CD to Map" --skip "Volume to Map" --skip "Save Prg to Map" --skip x \
  --columns 7 100 --titles 7 Drive --row 7 "CD IMAGE   disc.img" \
  --columns 8 50 --titles 8 Partition --row 8 A --row 8 B --row 8 C \
  --columns 9 90 --titles 9 Volume --row 9 "VOL 1" --row 9 "VOL 2" --row 9 DAMAGED --row 9 "SAMPLES ONLY" \
  --columns 10 90 --titles 10 Program --row 10 "PROG 1" \
  --columns 11 90 --titles 11 Sample --row 11 ONE --row 11 TWO ||
  fail "the import dialog's captions or list cells are not whole"
