#!/bin/sh
# The main window's width on a real display (run on a virtual X server, screen 1024 x 768), as a
# user changes what it shows:
# 1. File > the recent list's first entry, a small ensemble (sampler-loop-stereo.ens, made by the
#    sample tool), leaves the window as wide as its toolbox's controls and its menu bar need
#    (the "?" title and the toolbox's rate, MIDI and hints controls whole);
# 2. the window made wider by the window system, then View > "Fit Window to View", fits it to
#    the view again: the width it had.
#
#   fitwidth_test.sh QUORBEL SETTINGS_WINDOWS_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
menu_shot=$2
make_ensembles=$3
test_name="fit width test"
. "$(dirname "$0")/../xvfb_test_common.sh"

mkdir "$dir/files"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
small="$dir/files/sampler-loop-stereo.ens"
[ -f "$small" ] || fail "the sample tool made no $small"
for settings_dir in "$dir" "$dir/menu"; do
  mkdir -p "$settings_dir/user/Vellmark/Orvendel"
  printf '; Quorbel settings 1\nsz Recent Ensemble 1=%s\n' "$small" > "$settings_dir/user/Vellmark/Orvendel/settings"
done
# Where File's first recent entry (command 1021) and View > Fit Window to View (1252) are, from
# the headless program with the same recent list.
QUORBEL_SETTINGS_DIR="$dir/menu" QUORBEL_HEADLESS=1 timeout 120 "$menu_shot" menu 1021 1252 -- --device File > "$dir/menu.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless menu run failed"; }
menu_items="$dir/menu.txt"
# The toolbox's controls end at the right edge of the last one in its form.
forms="$(dirname "$0")/../../resources/forms"
toolbox=$(sed -n 's/^control .* rect=[0-9]*,[0-9]*,\([0-9]*\),[0-9]*.*/\1/p' "$forms/toolbox158.form" | sort -n | tail -n 1)
[ -n "$toolbox" ] || fail "the toolbox form gives no control"

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
window_width() {
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
  echo "$WIDTH"
}
# Opens the bar's menu of the command's item and clicks the item.
choose_item() {
  item "$1"
  click_in "$window" "$tx" 10
  context_menu || fail "waited 30 s for the menu of command $1 to open"
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$menu")"
  click_in - $((X + 20)) $((Y + iy))
  gone_tries=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$menu"; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || fail "waited 30 s for the menu of command $1 to close"
    sleep 0.2
  done
}
# Waits (at most 30 s) until the window's width is no longer $1; sets width.
width_changes() {
  width_tries=0
  while width=$(window_width) && [ "$width" = "$1" ]; do
    width_tries=$((width_tries + 1))
    [ $width_tries -lt 150 ] || return 1
    sleep 0.2
  done
}

before=$(window_width)
choose_item 1021
width_changes "$before" || fail "opening $small from the recent list leaves the window $before wide"
[ "$width" -ge "$toolbox" ] || fail "with the small ensemble the window is $width wide, its toolbox needs $toolbox"
echo "$test_name: the small ensemble leaves the window $width wide (the toolbox needs $toolbox)"
fitted=$width

# Wider by the window system, then View > Fit Window to View.
xdo windowsize "$window" $((fitted + 200)) "$HEIGHT"
width_changes "$fitted" || fail "the window cannot be made wider"
choose_item 1252
width_changes $((fitted + 200)) || fail "View > Fit Window to View leaves the window $((fitted + 200)) wide"
[ "$width" = "$fitted" ] || fail "View > Fit Window to View makes the window $width wide, not $fitted"
echo "$test_name: Fit Window to View takes the window back to $width"

kill -TERM "$pid"
program_ends "SIGTERM"
