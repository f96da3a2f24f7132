#!/bin/sh
# Damaged ensembles opened through the window on a real display (run on a virtual X server,
# screen 1024 x 768), as a user opens them: each is the first entry of the File menu's recent
# list, chosen with the mouse. Every kind of damage (an empty file, a file cut at byte 8, the
# demo cut in half, the demo with a byte flipped in its header, a WAV file named as an ensemble,
# a folder named as one) ends in the program's message box; Return answers it and the program
# goes on: its window stays, and SIGTERM ends it with 0 as File > Exit does.
#
#   damaged_test.sh QUORBEL
set -u
program=$1
test_name="damaged files test"
. "$(dirname "$0")/../xvfb_test_common.sh"

start() {
  env -u QUORBEL_HEADLESS "$program" --alsa null "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
}
# Waits (at most 30 s) for the program to end and fails unless it ended with 0.
ends_cleanly() {
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ $n -lt 300 ] || { cat "$dir/err.txt" >&2; fail "$1: the program did not end"; }
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=
  [ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "$1: the program ended with $status"; }
}
# Waits (at most 30 s) for the program's message box: a shown window titled Quorbel narrower
# than the main window $main; sets $box.
message_box() {
  box=
  main_width=$(timeout 10 xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')
  n=0
  while [ $n -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null); do
      width=$(timeout 10 xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
      [ -n "$width" ] && [ "$width" -lt "$main_width" ] && box=$w
    done
    [ -n "$box" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$dir/err.txt" >&2; fail "$1: the program ended instead of showing a message"; }
    n=$((n + 1))
    sleep 0.2
  done
  cat "$dir/err.txt" >&2
  fail "$1: no message box"
}

# The damaged files, made from the demo ensemble.
demo="$(dirname "$0")/../../resources/demo.ens"
size=$(wc -c < "$demo")
: > "$dir/empty.ens"
head -c 8 "$demo" > "$dir/cut8.ens"
head -c $((size / 2)) "$demo" > "$dir/half.ens"
# The byte at offset 4, in the header before the ensemble's name, with its bits inverted.
byte=$(od -An -tu1 -j4 -N1 "$demo" | tr -d ' ')
# shellcheck disable=SC2059
{ head -c 4 "$demo"; printf "\\$(printf %o $((byte ^ 255)))"; tail -c +6 "$demo"; } > "$dir/flipped.ens"
# A WAV file's header and one second of silence.
{ printf 'RIFF\044\254\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\000\254\000\000'
  head -c 44032 /dev/zero; } > "$dir/sound.ens"
mkdir "$dir/folder.ens"

# A first run makes the settings file that the recent list is written into.
start
find_window Quorbel
startup_done
kill -TERM "$pid"
ends_cleanly "the first run"
settings=$(find "$dir" -name settings -type f | head -n 1)
[ -n "$settings" ] || fail "the first run wrote no settings file"

for kind in empty cut8 half flipped sound folder; do
  file="$dir/$kind.ens"
  sed -i '/^sz Recent Ensemble /d' "$settings"
  echo "sz Recent Ensemble 1=$file" >> "$settings"
  start
  find_window Quorbel
  main=$window
  startup_done
  # File, the bar's first title (clicked again when its menu has not shown within 5 s): its
  # first row is the recent entry.
  tries=0
  until xdo mousemove --window "$main" 15 10 && sleep 0.2 && xdo click 1 && menu_opened; do
    tries=$((tries + 1))
    [ $tries -lt 6 ] || fail "$kind.ens: the File menu does not open"
  done
  xdo mousemove $((MX + 20)) $((MY + 10))
  sleep 0.2
  xdo click 1
  message_box "$kind.ens"
  xdo windowfocus --sync "$box"
  xdo key Return
  n=0
  while timeout 10 xdotool getwindowname "$box" > /dev/null 2>&1; do
    n=$((n + 1))
    [ $n -lt 150 ] || fail "$kind.ens: Return does not close the message box"
    kill -0 "$pid" 2>/dev/null || { cat "$dir/err.txt" >&2; fail "$kind.ens: the program ended after the message"; }
    sleep 0.2
  done
  timeout 10 xdotool getwindowname "$main" > /dev/null 2>&1 || fail "$kind.ens: the main window has gone"
  kill -TERM "$pid"
  ends_cleanly "$kind.ens"
done
echo "$test_name: every damaged ensemble was reported in a message box and the program went on"
