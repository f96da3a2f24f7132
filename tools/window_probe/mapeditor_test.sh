#!/bin/sh
# The sample-map editor on a real display (run on a virtual X server, screen 1024 x 800). In the
# program, View > Show Map Editor, chosen with xdotool, opens the editor for the ensemble, which
# is no sample module: its controls are disabled and the sample page reads "Data Missing"; the
# window equals the headless picture of the same window. Then the editor tool shows, on the
# display, the editor of a Sampler with three entries, the second current, which equals the
# headless picture of the same editor; xdotool then clicks its "Loop" switch on, and the editor
# equals the headless picture of that state; a right click on the current zone then opens the
# "Edit Sample List" commands there, as on the headless picture, and Escape closes them. With
# XDND_DROP, a WAV file dropped on the editor's zone area as a file manager drops it (through the
# display's drag-and-drop protocol) adds its zone: the editor equals the headless picture of that
# drop; drops at three heights of the zone area add zones of the keys under the pointer (the map
# read back from the editor tool when it ends), and a drop between the zone area and the keyboard
# strip adds nothing.
#
#   mapeditor_test.sh QUORBEL MAP_EDITOR_SHOT COMPARE_SHOT [XDND_DROP]
set -u
program=$1
shot=$2
compare=$3
xdnd_drop=${4-}
test_name="map editor test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# Waits for the window titled "Sample Map Editor" of the program $pid and sets $editor to it.
editor_shown() {
  window_titled "Sample Map Editor"
  editor=$titled
}
# The editor tool shows the Sampler's editor on the display until the file $dir/done is made.
show_sampler_editor() {
  rm -f "$dir/done"
  env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" --sampler "$dir/samples" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  editor_shown
  matches sampler "$editor" || fail "the Sampler's editor differs from the headless picture${1:+ $1}"
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$editor")"
}
# Ends the editor tool; it must end with 0.
editor_tool_ends() {
  touch "$dir/done"
  program_ends "the editor tool"
}

# The program: the editor without a sample module.
headless_picture empty --alsa null
start_main_window --alsa null
# View is the fifth title of the bar; its rows: Show Hints, a separator, Show Properties (at
# 42), Browser, Snapshots, Map Editor (at 90).
open_bar_menu 212
click_in - $((MX + 20)) $((MY + 90))
editor_shown
matches empty "$editor" || fail "the editor without a module differs from the headless picture"
term_program

# The editor tool on the display: a Sampler's three entries, the second current; then its
# "Loop" switch clicked on.
mkdir "$dir/samples"
headless_picture sampler --sampler "$dir/samples" --alsa null
headless_picture looped --sampler "$dir/samples" --loop-on --alsa null
headless_picture context --sampler "$dir/samples" --loop-on --context --alsa null
set -- $(grep '^context ' "$dir/context.txt")
[ $# -eq 3 ] || fail "the headless picture gives no place for the right click"
cx=$2 cy=$3
show_sampler_editor
# "Loop" of the sample page (below the header and the matrix, 272 pixels down) at 6,4 to 76,22.
click_in - $((X + 41)) $((Y + 272 + 13))
matches looped "$editor" || fail "the Sampler's editor with its loop on differs from the headless picture"
# A right click on the current zone opens the "Edit Sample List" commands at the pointer.
click_in - $((X + cx)) $((Y + cy)) 3
matches context "$editor" || fail "a right click on a zone opens no menu as on the headless picture"
# Escape, the pointer still over the editor, closes that menu.
xdo key Escape
matches looped "$editor" || fail "Escape leaves the zone's menu open"
editor_tool_ends

# A WAV file (a name with a blank, as file managers hand over encoded) dropped from outside.
[ -n "$xdnd_drop" ] || exit 0
cp "$dir/samples/one.wav" "$dir/new one.wav"
headless_picture dropped --sampler "$dir/samples" --drop "$dir/new one.wav" --alsa null
set -- $(grep '^drop ' "$dir/dropped.txt")
[ $# -eq 3 ] || fail "the headless picture gives no place for the drop"
dx=$2 dy=$3
grep -q '^entries 4$' "$dir/dropped.txt" || fail "headless, the drop adds no entry: $(cat "$dir/dropped.txt")"
show_sampler_editor "before the drop"
point_to - $((X + dx)) $((Y + dy))
timeout 20 "$xdnd_drop" "$editor" "$dir/new one.wav" || fail "the editor does not take the dropped file"
matches dropped "$editor" || fail "the WAV file dropped on the editor adds no zone as on the headless picture"
editor_tool_ends

# Files dropped at three heights of the zone area land on the key under the pointer, with as
# many keys as the height gives (13 bands from the top, 12 keys in the top one); a drop between
# the zone area and the keyboard strip is refused and adds nothing. The map is read back at the
# end.
show_sampler_editor "before the drops at three heights"
set -- $(grep '^area ' "$dir/out.txt")
[ $# -eq 6 ] || fail "the editor tool gives no place for the zone area"
al=$2 at=$3 ab=$5 kw=$6
ah=$((ab - at))
expected=
for drop in "12 10" "30 50" "48 85"; do
  set -- $drop
  key=$1
  dy=$((ah * $2 / 100))
  span=$((13 - 13 * dy / ah))
  high=$((key + span - 1))
  [ $high -le 127 ] || high=127
  point_to - $((X + al + key * kw + kw / 2)) $((Y + at + dy))
  timeout 20 "$xdnd_drop" "$editor" "$dir/new one.wav" || fail "the editor does not take the file dropped on key $key"
  expected="${expected:+$expected
}entry $key $high 0 127 $key"
done
# The 2-pixel gap between the zone area and the keyboard strip is in neither.
point_to - $((X + al + 30 * kw)) $((Y + ab))
# (The display's drag protocol takes every drop; the editor then adds nothing.)
timeout 20 "$xdnd_drop" "$editor" "$dir/new one.wav"
xdnd_status=$?
[ $xdnd_status -le 1 ] || fail "the drop between the zone area and the strip cannot be made"
# The editor has handled it once the next drop has come: at the very top of the zone area, which
# covers every key with root 60.
point_to - $((X + al + 20 * kw + kw / 2)) $((Y + at + 1))
timeout 20 "$xdnd_drop" "$editor" "$dir/new one.wav" || fail "the editor does not take the file dropped at the top"
expected="$expected
entry 0 127 0 127 60"
editor_tool_ends
# The fixture's three entries, then one for each drop taken.
got=$(grep '^entry ' "$dir/out.txt" | tail -n +4)
[ "$(grep -c '^entry ' "$dir/out.txt")" -eq 7 ] && [ "$got" = "$expected" ] || fail "the drops do not land under the pointer: expected
$expected
got
$got"
