#!/bin/sh
# A damaged ensemble chosen from the File menu's recent list leaves the ensemble that plays as it
# was (run on a virtual X server, screen 1024 x 768). The program plays its own ensemble on the
# paced null device and records what it plays; the first entry of the recent list, a file cut in
# half, is chosen with the mouse. The program's box says that the file is no valid ensemble and
# names it (compared with the headless picture of that box); once OK is clicked the window keeps
# its title and the recording goes on with sound, as loud as before the choice.
#
#   damaged_keeps_test.sh QUORBEL DIALOG_PROBE RECORDING_LEVELS COMPARE_SHOT
set -u
program=$1
probe=$2
levels=$3
compare=$4
test_name="damaged file keeps the ensemble test"
. "$(dirname "$0")/../xvfb_test_common.sh"

demo="$(dirname "$0")/../../resources/demo.ens"
file="$dir/half.ens"
head -c $(($(wc -c < "$demo") / 2)) "$demo" > "$file"
settings_folder="$dir/user/Vellmark/Orvendel"
settings="$settings_folder/settings"
mkdir -p "$settings_folder"
printf '; Quorbel settings 1\nsz Recent Ensemble 1=%s\n' "$file" > "$settings"

start_main_window --alsa null --record "$dir/out.wav"
title=$(timeout 10 xdotool getwindowname "$main")
recording_grown 44100
before=$(recorded)
# File, the bar's first title (clicked again when its menu has not shown within 5 s): its first
# row is the recent entry.
tries=0
until xdo mousemove --window "$main" 15 10 && sleep 0.2 && xdo click 1 && menu_opened; do
  tries=$((tries + 1))
  [ $tries -lt 6 ] || fail "the File menu does not open"
done
xdo mousemove $((MX + 20)) $((MY + 10))
sleep 0.2
xdo click 1
message_box "half.ens"
text="Not a valid Ensemble file !
$file"
QUORBEL_HEADLESS=1 timeout 120 "$probe" box 0 Quorbel "$text" "$dir/half.tga" > /dev/null 2>&1 ||
  fail "the headless picture of the box could not be made"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$box")"
W=$WIDTH
H=$HEIGHT
matches half "$box" || fail "the box does not say that half.ens is not a valid ensemble"
# OK, the one button: 75 x 22 pixels, centred in the row 12 pixels above the box's bottom.
click_in "$box" $((W / 2)) $((H - 23))
window_gone "$box" "the message box"
answered=$(recorded)
recording_grown 88200
[ "$(timeout 10 xdotool getwindowname "$main")" = "$title" ] ||
  fail "the window's title changed from $title to $(timeout 10 xdotool getwindowname "$main")"
term_program "the end"
"$levels" "$dir/out.wav" "$before" "$answered" > "$dir/levels.txt" || fail "the recording cannot be read"
was=$(sed -n 's/^between //p' "$dir/levels.txt")
now=$(sed -n 's/^after //p' "$dir/levels.txt")
awk -v a="$was" -v b="$now" 'BEGIN { exit !(a > -50 && b > a - 12) }' ||
  fail "the ensemble does not play on as before: $was dB before the choice, $now dB after the box"
echo "$test_name: the box names the file; the ensemble plays on at $now dB (before: $was dB)"
