#!/bin/sh
# Keys and the main window's place whichever way the X server's focus is given (run on a virtual X
# server, screen 1024 x 768): MODE twm runs twm with a focus that follows the pointer and windows
# placed where they ask (NoGrabServer, RandomPlacement), MODE twmsystem runs twm with its own
# system settings, MODE bare runs no window manager. The program plays the embedded demo
# instrument through a private JACK server (the dummy driver) with a MIDI file of no notes and
# records its output. The test never hands the keyboard focus to a window itself: the user's
# pointer and clicks alone decide where keys go.
# 1. The Folders dialog opened with the mouse: a click into its audio row and 30 characters
#    typed, then Return, show the text as the headless picture of the same typing does.
# 2. Z held over the panel sounds; a menu of the bar opened with the mouse and closed with
#    Escape, Z held again sounds again.
# 3. Four Shift+F5 presses (the first shows the browser pane, which widens the window) leave the main window's
#    screen corner within 2 px of where it started, the place stored is that corner and the next
#    start puts the window there.
# 4. The Player box opened from the View menu stays above the main window through Shift+F5.
# Without jackd, or without twm under the two twm modes, the test is skipped (status 77).
#
#   keyfocus_test.sh MODE QUORBEL SETTINGS_WINDOWS_SHOT COMPARE_SHOT RECORDING_LEVELS
set -u
mode=$1
program=$2
shot=$3
compare=$4
levels=$5
test_name="key focus test ($mode)"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
case "$mode" in
  twm) start_wm ;;
  twmsystem)
    command -v twm > /dev/null 2>&1 || { echo "$test_name: twm is not installed; skipped"; exit 77; }
    twm -display "$DISPLAY" > "$dir/twm.txt" 2>&1 &
    wm=$!
    wait_for "twm to manage the screen" sh -c '[ "$(timeout 10 xwininfo -root -children | sed -n "s/^ *\([0-9][0-9]*\) child.*/\1/p")" -gt 0 ]'
    ;;
  bare) ;;
  *) fail "unknown mode $mode" ;;
esac
start_private_jack 48000 256
# A MIDI file of no notes, in place of the phrase the program plays without one.
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"

# The headless places of the bar's items (Folders... 1264, Show Hints 1253, Exit 30002) and the
# Folders dialog after the typing, from the settings folder the program starts with.
typed="$dir/typed by the user"
QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1264 1253 30002 -- --device File > "$dir/menu.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless menu places failed"; }
menu_items="$dir/menu.txt"
QUORBEL_HEADLESS=1 timeout 120 "$shot" folders "$typed" "$dir/folders.tga" -- --device File > "$dir/folders.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless Folders dialog failed"; }
field=$(sed -n 's/^click //p' "$dir/folders.txt" | head -n 1)
[ -n "$field" ] || fail "the headless Folders dialog gives no place for its audio row"

# Chooses the command's item from its menu of the bar with the mouse alone.
choose_by_mouse() {
  item "$1"
  click_client "$main" "$tx" 10
  wait_for "the menu of command $1 to open" menu_shown
  click_in - $((MX + 20)) $((MY + iy))
}
# Whether the program shows a window other than the main window and the Player box (a menu);
# sets MX, MY to its corner.
menu_shown() {
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$main" ] || [ "$w" = "${player:-}" ] && continue
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
    MX=$X MY=$Y
    return 0
  done
  return 1
}
no_menu() {
  ! menu_shown
}
# Puts the pointer on the main window's panel, away from the Player box when it shows (keys go
# to the window under the pointer when the focus follows it).
point_to_panel() {
  for spot in "500 400" "300 300" "700 200" "200 500"; do
    set -- $spot
    if [ -n "${player:-}" ]; then
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$main")"
      sx=$((X + $1)) sy=$((Y + $2))
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$player")"
      [ "$sx" -ge $((X - 10)) ] && [ "$sx" -lt $((X + WIDTH + 10)) ] && [ "$sy" -ge $((Y - 40)) ] &&
        [ "$sy" -lt $((Y + HEIGHT + 10)) ] && continue
    fi
    point_client "$main" "$1" "$2"
    return 0
  done
  fail "no place of the panel lies outside the Player box"
}
# Holds Z with the pointer over the panel until the recording has grown by 0.5 s; sets z_from and
# z_to to the frames recorded before and after.
hold_z() {
  point_to_panel
  z_from=$(recorded)
  xdo keydown z
  recording_grown 24000
  xdo keyup z
  z_to=$(recorded)
  # The note's release has passed before anything else is played.
  recording_grown 24000
}
# Fails unless the recording between frames $1 and $2 sounds; WHAT is $3.
sounded() {
  "$levels" "$dir/out.wav" "$1" "$2" > "$dir/levels.txt" || fail "the recording cannot be read"
  level=$(sed -n 's/^between //p' "$dir/levels.txt")
  awk -v l="$level" 'BEGIN { exit !(l > -40) }' || fail "$3 is silent ($level dB)"
}
# The main window's client width.
main_width() {
  timeout 10 xwininfo -id "$main" | sed -n 's/^ *Width: *\([0-9]*\).*/\1/p'
}
width_is_not() {
  [ "$(main_width)" != "$1" ]
}
# Whether the outer corner of the main window lies within 2 px of $1,$2.
corner_near() {
  outer_place "$main"
  [ $((OX - $1)) -le 2 ] && [ $((OX - $1)) -ge -2 ] && [ $((OY - $2)) -le 2 ] && [ $((OY - $2)) -ge -2 ]
}
settings() {
  settings=$(find "$dir/user" -name settings -type f | head -n 1)
  [ -n "$settings" ] || fail "no settings file"
}
start() {
  start_program --jack --midi "$dir/silent.mid" --record "$dir/out.wav"
  find_window Quorbel
  main_window
}
player=
start
wait_for "the recording to hold 1 s" recorded_at_least 48000
silent_from=$(recorded)

# 1. The Folders dialog: a click into the audio row, the text typed and Return.
choose_by_mouse 1264
find_window Folders
folders=$window
set -- $field
click_client "$folders" "$1" "$2"
xdo type --delay 20 "$typed"
xdo key Return
matches folders "$folders" || fail "the text typed into the Folders dialog does not show as on the headless picture"
xdo key Escape
window_gone "$folders" "Escape in the Folders dialog"

# 2. Z over the panel; then View opened with the mouse and closed with Escape, and Z again.
hold_z
first_from=$z_from first_to=$z_to
item 1253
click_client "$main" "$tx" 10
wait_for "the View menu to open" menu_shown
xdo key Escape
wait_for "Escape to close the View menu" no_menu
hold_z
second_from=$z_from second_to=$z_to

# 3. and 4. The Player box (the seventh row of View), then Shift+F5 four times over the panel.
click_client "$main" "$tx" 10
wait_for "the View menu to open" menu_shown
click_in - $((MX + 20)) $((MY + 106))
box_titled() {
  box=
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(timeout 10 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && box=$w
  done
  [ -n "$box" ]
}
wait_for "the Player box" box_titled Player
player=$box
# The stacking order of frames, from the top of the stack down, names the Player box before the
# main window.
player_above() {
  outer_place "$player"
  upper=$(printf '0x%x' "$outer")
  outer_place "$main"
  lower=$(printf '0x%x' "$outer")
  for w in $(timeout 10 xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    [ "$w" = "$upper" ] && return 0
    [ "$w" = "$lower" ] && return 1
  done
  return 1
}
wait_for "the Player box above the main window" player_above
outer_place "$main"
x0=$OX y0=$OY
# The first press shows the browser pane and widens the window; the others find it shown.
width=$(main_width)
press=1
while [ $press -le 4 ]; do
  point_to_panel
  xdo key shift+F5
  [ $press -eq 1 ] && wait_for "Shift+F5 to widen the main window" width_is_not "$width"
  wait_for "the main window's corner to come back within 2 px of $x0,$y0 after Shift+F5 ($press)" corner_near "$x0" "$y0"
  player_above || fail "the Player box lies below the main window after Shift+F5 ($press)"
  press=$((press + 1))
done
outer_place "$main"
x1=$OX y1=$OY
choose_by_mouse 30002
program_ends "File > Exit"
settings
grep -q "^sz MainWindowPos=$x1 $y1\$" "$settings" || { grep MainWindow "$settings" >&2; fail "the stored place is not the screen corner $x1,$y1"; }
sounded "$first_from" "$first_to" "Z held over the panel"
sounded "$second_from" "$second_to" "Z held after a menu closed by Escape"
"$levels" "$dir/out.wav" "$silent_from" "$first_from" > "$dir/levels.txt" || fail "the recording cannot be read"
level=$(sed -n 's/^between //p' "$dir/levels.txt")
awk -v l="$level" 'BEGIN { exit !(l <= -60) }' || fail "the recording sounds before Z ($level dB)"
# The next start (the Player box shows again with it): a window titled Quorbel at the place.
main_near() {
  for main in $(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null); do
    corner_near "$1" "$2" && return 0
  done
  return 1
}
start_program --jack --midi "$dir/silent.mid" --record "$dir/again.wav"
wait_for "the restarted main window at its stored place $x1,$y1" main_near "$x1" "$y1"
term_program "the restarted program"
echo "$test_name: typed text shows, Z sounds before and after a menu, the window keeps its corner $x1,$y1 and the Player box stays above"
