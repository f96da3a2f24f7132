#!/bin/sh
# The demo's panel as a musician first sees it, on a real display (a virtual X server): in a
# screenshot of the running program every label of the panel's views stands on the panel colour
# and every label and value text differs from what it is drawn over by at least 100 in luminance
# (0-255), and every label and value box lies inside its own column. Where the texts and boxes are comes
# from the headless window run of the same switches and settings.
#
#   readable_test.sh QUORBEL PANEL_RUN_SHOT CLOSE_REQUEST
set -u
program=$1
shot=$2
close_request=$3
test_name="readable panel test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" texts --device File > "$dir/texts.txt" 2> "$dir/texts.err" ||
  { cat "$dir/texts.err" >&2; fail "the headless run gives no panel texts"; }
grep -q '^label [0-9]*:Cutoff ' "$dir/texts.txt" || { cat "$dir/texts.txt" >&2; fail "the headless run shows no label of Cutoff"; }

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# The pointer away from the panel: no hint covers a text.
xdo mousemove 1010 760
tries=0
until timeout 5 xwd -id "$window" -silent > "$dir/screen.xwd" 2> /dev/null &&
      "$shot" readable "$dir/screen.xwd" "$dir/texts.txt" > "$dir/readable.txt" 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || { cat "$dir/readable.txt" >&2; fail "after 30 s the panel's texts do not all read"; }
  sleep 0.2
done
close_window
echo "$test_name: $(cat "$dir/readable.txt")"
