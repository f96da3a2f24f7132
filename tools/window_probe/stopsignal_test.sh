#!/bin/sh
# SIGTERM ends the program from a modal dialog and from a message box as File > Exit ends it
# (run on a virtual X server, screen 1024 x 768): the main window moved by the user to 40,30,
# then File > Batch Processing... open (a modal dialog), a damaged ensemble's message box (opened
# from the File menu's recent list), and the batch dialog's own box over the dialog (Start with
# a destination that does not exist). Each time SIGTERM ends the program with status 0 and the
# settings keep the window's place.
#
#   stopsignal_test.sh QUORBEL SETTINGS_WINDOWS_SHOT
set -u
program=$1
shot=$2
test_name="stop signal test"
. "$(dirname "$0")/../xvfb_test_common.sh"

settings_folder="$dir/user/Vellmark/Orvendel"
settings="$settings_folder/settings"
mkdir -p "$settings_folder"
printf 'not an ensemble\n' > "$dir/bad.ens"

write_settings() {
  printf '; Quorbel settings 1\nsz BatchSrc=%s\nsz BatchDest=%s\nsz Recent Ensemble 1=%s\n' \
    "$dir/" "$dir/none/" "$dir/bad.ens" > "$settings"
}
# Where the File menu's items lie: the recent ensemble (command 1021) and Batch Processing...
write_settings
QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1021 1006 -- --device File > "$dir/menu.txt" 2> /dev/null ||
  fail "the headless menu places failed"
menu_items="$dir/menu.txt"

# Starts the program with settings that name the batch folders and the damaged ensemble as the
# recent one; waits for its main window alone and moves it to 40,30.
start() {
  write_settings
  env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  main_window
  xdo windowmove "$main" 40 30
  place_becomes "$main" 40 30 "the main window"
}
# SIGTERM, then the end with status 0 and the place kept in the settings.
terminated() {
  kill -TERM "$pid"
  program_ends "SIGTERM $1"
  grep -qx 'sz MainWindowPos=40 30' "$settings" ||
    fail "SIGTERM $1 did not keep the window's place: $(grep MainWindowPos "$settings")"
}

# 1. The batch dialog (File's first item, below the recent entry), modal over the main window.
start
choose 1006
box_of "Batch Processing" "" "File > Batch Processing..."
terminated "with the batch dialog open"

# 2. The message box of the damaged recent ensemble (File's first row).
start
choose 1021
box_of Quorbel "" "the damaged recent ensemble"
terminated "with a message box open"

# 3. The batch dialog's box over the dialog: Start with a destination that does not exist.
start
choose 1006
box_of "Batch Processing" "" "File > Batch Processing..."
batch=$box
click_in "$batch" 287 277
box_of Quorbel "$batch" "Start with no destination folder"
terminated "with a box over the batch dialog"
echo "$test_name: SIGTERM ends the program from a dialog and from a box, the window's place kept"
