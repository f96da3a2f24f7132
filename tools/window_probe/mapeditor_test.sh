#!/bin/sh
# The sample-map editor on a real display (run on a virtual X server, screen 1024 x 800). In the
# program, View > Show Map Editor, chosen with xdotool, opens the editor for the ensemble, which
# is no sample module: its controls are disabled and the sample page reads "Data Missing"; the
# window equals the headless picture of the same window. Then the editor tool shows, on the
# display, the editor of a Sampler with three entries, the second current, which equals the
# headless picture of the same editor; xdotool then clicks its "Loop" switch on, and the editor
# equals the headless picture of that state; a right click on the current zone then opens the
# "Edit Sample List" commands there, as on the headless picture. With XDND_DROP, a WAV file
# dropped on the editor's zone area as a file manager drops it (through the display's
# drag-and-drop protocol) adds its zone: the editor equals the headless picture of that drop.
#
#   mapeditor_test.sh QUORBEL MAP_EDITOR_SHOT COMPARE_SHOT [XDND_DROP]
set -u
program=$1
shot=$2
compare=$3
xdnd_drop=${4-}
test_name="map editor test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# Ends the program with SIGTERM (at most 30 s); it must end with 0.
end_program() {
  kill -TERM "$pid"
  n=0
  while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ $n -lt 300 ] || { cat "$dir/err.txt" >&2; fail "waited 30 s for the program to end on SIGTERM"; }
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=
  [ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the program ended with $status"; }
}
# Waits (at most 30 s) for a window of the program other than the main window, the menu just
# opened, and sets MX, MY to its top-left corner.
menu_opened() {
  n=0
  while [ $n -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$window" ] && continue
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
      MX=$X
      MY=$Y
      return 0
    done
    n=$((n + 1))
    sleep 0.2
  done
  fail "waited 30 s for the View menu to open"
}
# Waits (at most 30 s) for the window titled "Sample Map Editor" of the program $pid and sets
# $editor to it.
editor_shown() {
  editor=
  n=0
  while [ -z "$editor" ] && [ $n -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(timeout 10 xdotool getwindowname "$w")" = "Sample Map Editor" ] && editor=$w
    done
    n=$((n + 1))
    [ -n "$editor" ] || sleep 0.2
  done
  [ -n "$editor" ] || fail "$1"
}

# The program: the editor without a sample module.
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/empty.tga" --alsa null 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture failed"; }
env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
# View is the fifth title of the bar; its rows: Show Hints, a separator, Show Properties (at
# 42), Browser, Snapshots, Map Editor (at 90).
click_in "$window" 212 10
menu_opened
click_in - $((MX + 20)) $((MY + 90))
editor_shown "View > Show Map Editor opens no editor"
matches empty "$editor" || fail "the editor without a module differs from the headless picture"
end_program

# The editor tool on the display: a Sampler's three entries, the second current; then its
# "Loop" switch clicked on.
mkdir "$dir/samples"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/sampler.tga" --sampler "$dir/samples" --alsa null 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture of the Sampler failed"; }
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/looped.tga" --sampler "$dir/samples" --loop-on --alsa null 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture of the Sampler with its loop on failed"; }
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/context.tga" --sampler "$dir/samples" --loop-on --context --alsa null \
  > "$dir/context.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless picture of the Sampler's context menu failed"; }
set -- $(grep '^context ' "$dir/context.txt")
[ $# -eq 3 ] || fail "the headless picture gives no place for the right click"
cx=$2 cy=$3
env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" --sampler "$dir/samples" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
editor_shown "the editor tool shows no editor on the display"
matches sampler "$editor" || fail "the Sampler's editor differs from the headless picture"
# "Loop" of the sample page (below the header and the matrix, 272 pixels down) at 6,4 to 76,22.
eval "$(timeout 10 xdotool getwindowgeometry --shell "$editor")"
click_in - $((X + 41)) $((Y + 272 + 13))
matches looped "$editor" || fail "the Sampler's editor with its loop on differs from the headless picture"
# A right click on the current zone opens the "Edit Sample List" commands at the pointer.
click_in - $((X + cx)) $((Y + cy)) 3
matches context "$editor" || fail "a right click on a zone opens no menu as on the headless picture"
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the editor tool ended with $status"; }

# A WAV file (a name with a blank, as file managers hand over encoded) dropped from outside.
[ -n "$xdnd_drop" ] || exit 0
cp "$dir/samples/one.wav" "$dir/new one.wav"
QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/dropped.tga" --sampler "$dir/samples" --drop "$dir/new one.wav" --alsa null \
  > "$dir/drop.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless picture of the drop failed"; }
set -- $(grep '^drop ' "$dir/drop.txt")
[ $# -eq 3 ] || fail "the headless picture gives no place for the drop"
dx=$2 dy=$3
grep -q '^entries 4$' "$dir/drop.txt" || fail "headless, the drop adds no entry: $(cat "$dir/drop.txt")"
rm -f "$dir/done"
env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" --sampler "$dir/samples" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
editor_shown "the editor tool shows no editor on the display for the drop"
matches sampler "$editor" || fail "the Sampler's editor before the drop differs from the headless picture"
eval "$(timeout 10 xdotool getwindowgeometry --shell "$editor")"
point_to - $((X + dx)) $((Y + dy))
timeout 20 "$xdnd_drop" "$editor" "$dir/new one.wav" || fail "the editor does not take the dropped file"
matches dropped "$editor" || fail "the WAV file dropped on the editor adds no zone as on the headless picture"
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the editor tool ended with $status"; }
