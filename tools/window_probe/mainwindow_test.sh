#!/bin/sh
# The program's window run on a real display (run on a virtual X server, screen 1024 x 768):
# 1. the main window's screenshot (menu bar, toolbox and empty view area on the ALSA null PCM,
#    after keypad 0 stopped audio and the toolbox's hints switch was clicked) equals the headless
#    picture of the same window in the same state; File > Exit, chosen with xdotool, ends the
#    program with 0 and the settings keep the window's placement and the hints and toolbox
#    choices; SIGTERM with the File menu open ends it the same way;
# 2. a damaged settings file and a named file that is not an ensemble are reported and the program
#    runs (the message in a box that waits for its answer); SIGTERM ends it under the open box;
#    a start-up that fails says why and ends with 1;
# 3. the display going away (an X server of the test's own, killed) ends the program with a
#    message and status 1, the placement kept.
#
#   mainwindow_test.sh QUORBEL MAIN_WINDOW_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="main window test"
. "$(dirname "$0")/../xvfb_test_common.sh"
xserver=
trap 'stop_program; [ -n "$xserver" ] && kill -9 "$xserver" 2>/dev/null; rm -rf "$dir"' EXIT

# Waits (at most 10 s) for the program to end and sets $status.
wait_end() {
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ $n -lt 300 ] || { cat "$dir/err.txt" >&2; fail "the program did not end"; }
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=
}
# Waits (at most 30 s) until the program's standard error holds TEXT.
says() {
  n=0
  until grep -qF "$1" "$dir/err.txt"; do
    n=$((n + 1))
    [ $n -lt 150 ] || { cat "$dir/err.txt" >&2; fail "no message: $1"; }
    sleep 0.2
  done
}
# The settings file keeps the main window's placement.
placement_kept() {
  settings=$(find "$dir" -name settings -type f | head -n 1)
  [ -n "$settings" ] || fail "$1: no settings file"
  grep -q '^sz MainWindowPos=' "$settings" || fail "$1: no MainWindowPos in the settings"
  grep -q '^dword MainWindowShowMode=' "$settings" || fail "$1: no MainWindowShowMode in the settings"
}

# 1. The headless picture first, from a settings folder as fresh as the program's, of the window
#    with audio stopped and the toolbox's hints switch clicked.
mkdir "$dir/shot"
headless_settings="$dir/shot"
headless_picture main --audio-off --hints --alsa null
band=$(sed -n 's/^band //p' "$dir/main.txt")
[ -n "$band" ] || fail "the headless picture gave no menu band height"
# The start-up picture shows over the window (right after it) until the start-up ends.
start_main_window --alsa null
# Ctrl+keypad 0 stops audio, Num Lock off too (the key's keysym is then KP_Insert); then a click
# on the hints switch (384, 4, 408, 28 of the toolbox at the top of the client area). The toolbox
# shows both after the next tick of the window's timer.
xdo windowfocus --sync "$window"
xdo key ctrl+KP_Insert
click_in "$window" 396 $((band + 16))
matches main "$window" || fail "the main window differs from the headless picture"
file_exit
placement_kept "File > Exit"
grep -q '^dword ShowHints=0x00000001$' "$settings" || { cat "$settings" >&2; fail "the hints switch's choice is not stored"; }
grep -q '^dword ShowToolbar=0x00000001$' "$settings" || { cat "$settings" >&2; fail "the toolbox's choice is not stored"; }

# SIGTERM while a menu of the bar is open (its own loop holds the program) closes the menu and
# ends the program as File > Exit does: status 0, the window's placement kept. (The wait allows
# a loaded machine; on an idle one the program is gone well within 2 s.)
rm -f "$settings"
start_main_window --alsa null
open_bar_menu 15
kill -TERM "$pid"
program_ends "SIGTERM with the File menu open"
placement_kept "SIGTERM with the File menu open"

# 2. Bad input: a damaged settings file and a named file that is not an ensemble.
printf 'dword\nnot a settings line\n' > "$settings"
printf 'not an ensemble\n' > "$dir/notes.ens"
start_program --alsa null "$dir/notes.ens"
find_window Quorbel
says "is damaged"
# The named file's message shows in a box of its own (a second window titled Quorbel, smaller than
# the main window) while the start-up waits for its answer, the program running.
message_box "notes.ens" 744
# SIGTERM while the start-up's box waits for its answer ends the box and the program with 0.
kill -TERM "$pid"
program_ends "SIGTERM under the message box"

# A start-up that fails (a device nothing matches) says why and ends with 1, leaving no window.
env -u QUORBEL_HEADLESS timeout 20 "$program" --device NoSuchDevice > "$dir/out.txt" 2> "$dir/err.txt"
status=$?
[ "$status" = 1 ] || { cat "$dir/err.txt" >&2; fail "a failed start-up ended with $status"; }
grep -q "NoSuchDevice" "$dir/err.txt" || { cat "$dir/err.txt" >&2; fail "a failed start-up does not say why"; }

# 3. The display goes away under the program: an X server of the test's own is killed.
if command -v Xvfb > /dev/null 2>&1; then
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$dir/display.txt" > /dev/null 2>&1 &
  xserver=$!
  n=0
  until [ -s "$dir/display.txt" ]; do
    n=$((n + 1))
    [ $n -lt 150 ] || fail "the test's own X server did not start"
    sleep 0.1
  done
  rm -f "$settings"
  DISPLAY=":$(head -n 1 "$dir/display.txt")"
  export DISPLAY
  start_program --alsa null
  find_window Quorbel
  kill -9 "$xserver"
  wait "$xserver" 2>/dev/null
  xserver=
  wait_end
  [ "$status" = 1 ] || { cat "$dir/err.txt" >&2; fail "the display's loss ended the program with $status"; }
  says "the display has gone away"
  placement_kept "the display's loss"
fi
echo "main window test: the window matches the headless picture; Exit, SIGTERM and the display's loss end it"
