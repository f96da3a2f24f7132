#!/bin/sh
# The program on a desktop (MODE twm: under the twm window manager) or on a bare X server (MODE
# bare), screen 1024 x 768, on the ALSA null PCM, driven with the mouse through xdotool:
# 1. menus: File > Exit ends the program with 0; the context menu of the demo's Cutoff fader
#    opens as on the headless picture, MIDI Learn chosen in it shows ticked at the next opening
#    and still ticked after it was chosen again (a second learn item leaves learn on); a menu
#    stays open while the pointer moves into it; in the audio setup (System > Audio + MIDI
#    Settings), File chosen with the mouse from the menu of the "..." beside Interface and OK:
#    the setup opened again shows File, and Alsa chosen back shows as at the start;
# 2. placement: the window moved (by the window manager's move, as a title drag does), then five
#    runs each ended with File > Exit: every run shows the window at the place the run before
#    left it, and the settings keep that outer place;
# 3. tool windows: the Player box opened from the View menu stays above the main window that the
#    window manager raises (set to raise the window the pointer enters) and that is clicked, and a
#    run ended with it open shows it again at the next start.
#
#   wm_test.sh MODE QUORBEL PANEL_RUN_SHOT SETTINGS_WINDOWS_SHOT COMPARE_SHOT
set -u
mode=$1
program=$2
shot=$3
menu_shot=$4
compare=$5
test_name="window manager test ($mode)"
. "$(dirname "$0")/../xvfb_test_common.sh"
[ "$mode" = twm ] && start_wm

# The headless pictures and places, each from a settings folder of its own as fresh as the
# program's: Cutoff's point and menu, and the place of File > Exit and of View's items.
mkdir "$dir/shot" "$dir/menu" "$dir/run"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" pictures "$dir" --alsa null > "$dir/shot.out" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
grep -qx "menu learn" "$dir/shot.out" || fail "headless, Cutoff's menu holds no MIDI Learn"
points="$dir/shot.out"
QUORBEL_SETTINGS_DIR="$dir/menu" QUORBEL_HEADLESS=1 timeout 60 "$menu_shot" menu 30002 1203 -- --alsa null > "$dir/menu.txt" 2> "$dir/menu.err" ||
  { cat "$dir/menu.err" >&2; fail "the headless menu places failed"; }
menu_items="$dir/menu.txt"
# The audio setup's places: its "..." beside Interface (24), OK (1), Cancel (2) and the items of
# the Interface menu.
mkdir "$dir/setup"
QUORBEL_SETTINGS_DIR="$dir/setup" QUORBEL_HEADLESS=1 timeout 60 "$menu_shot" devices File -- --alsa null > "$dir/setup.txt" 2> "$dir/setup.err" ||
  { cat "$dir/setup.err" >&2; fail "the headless places of the audio setup failed"; }
QUORBEL_SETTINGS_DIR="$dir/run"
export QUORBEL_SETTINGS_DIR

# The menu just opened: a shown window of the program other than the main window and the Player
# box (sets $menu, MX, MY; at most 30 s).
menu_opened() {
  menu_tries=0
  while [ $menu_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$main" ] || [ "$w" = "${player:-}" ] && continue
      outer_place "$w" try || continue
      menu=$w
      MX=$OX
      MY=$OY
      return 0
    done
    menu_tries=$((menu_tries + 1))
    sleep 0.2
  done
  return 1
}
player=
# Starts the program and waits until its start-up picture has gone, leaving the main window (and
# the Player box when $1 is "player").
start() {
  env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  if [ "${1:-}" = player ]; then
    box_titled Player
    player=$box
    shown_tries=0
    until [ "$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -le 2 ]; do
      shown_tries=$((shown_tries + 1))
      [ $shown_tries -lt 300 ] || fail "waited 60 s for the start-up picture to go, leaving the main window and the Player box"
      sleep 0.2
    done
  else
    startup_done
  fi
  # The start-up picture (also titled Quorbel, narrower) may have been the window found first:
  # the main window is the widest of the program's windows titled Quorbel.
  main=
  widest=0
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null); do
    width=$(timeout 10 xwininfo -id "$w" 2>/dev/null | sed -n 's/^ *Width: *\([0-9]*\).*/\1/p')
    [ -n "$width" ] && [ "$width" -gt "$widest" ] && { widest=$width; main=$w; }
  done
  [ -n "$main" ] || fail "the main window is not shown"
  window=$main
}
settings() {
  settings=$(find "$dir/run" -name settings -type f | head -n 1)
  [ -n "$settings" ] || fail "no settings file"
}
# The window of the program titled $1, shown (at most 30 s): sets $box.
box_titled() {
  box=
  box_tries=0
  while [ -z "$box" ] && [ $box_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(timeout 10 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && box=$w
    done
    box_tries=$((box_tries + 1))
    [ -n "$box" ] || sleep 0.2
  done
  [ -n "$box" ] || fail "no window titled $1"
}
# Whether window $1 lies above window $2 in the screen's stacking order (of their frames).
above() {
  outer_place "$1"
  upper=$outer
  outer_place "$2"
  lower=$outer
  order=$(timeout 10 xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
  # xwininfo lists the root's children from the top of the stack down.
  for w in $order; do
    [ "$w" = "$upper" ] && return 0
    [ "$w" = "$lower" ] && return 1
  done
  return 1
}
# Whether window $1 (its frame) lies above every other window of the screen.
topmost() {
  outer_place "$1"
  [ "$(timeout 10 xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -n 1)" = "$outer" ]
}
# Opens Cutoff's context menu with a right click (sets $menu); the pointer, still at the click,
# lies outside it.
cutoff_menu() {
  point cutoff
  click_in "$main" "$px" "$py" 3
  menu_opened || fail "waited 30 s for a right click on Cutoff to open its menu"
}
# Chooses the menu's first row with the mouse, the pointer moved into the menu first.
choose_first() {
  click_in - $((MX + 20)) $((MY + 8))
}
# Waits (at most 30 s) until the menu $menu has closed.
menu_closed() {
  closed_tries=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$menu"; do
    closed_tries=$((closed_tries + 1))
    [ $closed_tries -lt 150 ] || fail "$1 does not close the menu"
    sleep 0.2
  done
}

# Sets px, py to the place of control $1 of the audio setup, or of the item $2 of its Interface
# menu.
setup_place() {
  if [ $# -eq 1 ]; then
    set -- $(grep "^place $1 " "$dir/setup.txt")
    [ $# -eq 4 ] || fail "no place for control $1 of the audio setup"
    px=$3 py=$4
  else
    set -- $(grep "^item type [0-9]* [0-9]* [0-9]* $2\$" "$dir/setup.txt")
    [ $# -ge 6 ] || fail "no item $2 in the audio setup's Interface menu: $(grep '^item type ' "$dir/setup.txt")"
    px=$4 py=$5
  fi
}
# Opens System > Audio + MIDI Settings with the mouse and waits until the setup shows and has
# settled (two screenshots alike); keeps the screenshot as $dir/$1.xwd, sets $setup.
open_setup() {
  choose 1203
  window_titled "Audio Setup"
  setup=$titled
  window_settled "$setup" "$1"
}
# Chooses the interface $1 from the menu of the "..." beside Interface with the mouse, then OK.
setup_choose() {
  open_setup before
  setup_place 24
  click_in "$setup" "$px" "$py"
  wait_for "the Interface menu to show in the audio setup" shot_differs "$setup" before
  window_settled "$setup" menu
  setup_place type "$1"
  click_in "$setup" "$px" "$py"
  wait_for "the Interface menu to close on the choice" shot_differs "$setup" menu
  setup_place 1
  click_in "$setup" "$px" "$py"
  window_gone "$setup" "the audio setup's OK"
}
# Opens the setup, keeps its look as $dir/$1.xwd, closes it with Cancel.
setup_look() {
  open_setup "$1"
  setup_place 2
  click_in "$setup" "$px" "$py"
  window_gone "$setup" "the audio setup's Cancel"
}

# 1. and 2. The first run: Cutoff's menu, then the window moved and File > Exit.
start
cutoff_menu
matches menu "$menu" || fail "Cutoff's menu differs from the headless picture"
# The menu stays open with the pointer inside it, and the item chosen with the mouse closes it.
choose_first
menu_closed "MIDI Learn"
cutoff_menu
if shot_matches "$menu" 3 menu; then fail "MIDI Learn chosen in Cutoff's menu does not show ticked"; fi
choose_first
menu_closed "MIDI Learn chosen again"
cutoff_menu
if shot_matches "$menu" 3 menu; then fail "MIDI Learn chosen again in Cutoff's menu switches learn off"; fi
xdo key Escape
menu_closed "Escape"
kill -0 "$pid" 2>/dev/null || fail "the program ended while its menus were used"
# A dialog's button menu chosen with the mouse: the audio setup's Interface menu, File chosen and
# OK; the setup opened again shows File (it looks otherwise than at the start); ALSA chosen back,
# it looks as at the start again.
first_interface=Alsa
setup_look alsa
setup_choose File
setup_look file
"$compare" "$dir/file.xwd" "$dir/alsa.xwd" > /dev/null 2>&1 && fail "the setup shows the same interface after File was chosen from its menu"
setup_choose "$first_interface"
setup_look back
"$compare" "$dir/back.xwd" "$dir/alsa.xwd" > /dev/null 2>&1 || fail "the setup does not show $first_interface again after it was chosen back"

# The move a window manager makes (as a title drag ends): the window asks for (137, 91), and the
# manager puts its frame where it decides; the test waits until the window has moved.
outer_place "$main"
from="$OX,$OY"
xdo windowmove "$main" 137 91
move_tries=0
while :; do
  outer_place "$main"
  [ "$OX,$OY" != "$from" ] && break
  move_tries=$((move_tries + 1))
  [ $move_tries -lt 150 ] || fail "waited 30 s for the window to move from $from"
  sleep 0.2
done
wx=$OX
wy=$OY
choose 30002
program_ends "File > Exit"
settings
grep -q "^sz MainWindowPos=$wx $wy\$" "$settings" || { grep MainWindow "$settings" >&2; fail "the settings do not keep the moved place $wx,$wy"; }
run=1
while [ $run -le 5 ]; do
  start
  place_becomes "$main" "$wx" "$wy" "after start $run the window"
  choose 30002
  program_ends "File > Exit (run $run)"
  settings
  grep -q "^sz MainWindowPos=$wx $wy\$" "$settings" || { grep MainWindow "$settings" >&2; fail "run $run stores another place than $wx,$wy"; }
  run=$((run + 1))
done

# 3. The Player box: View's Show Playerbox (the seventh row, 106 below the menu's top). The window
# manager now raises the main window as the pointer enters it (as desktops raise the window
# clicked), so the program's tool windows must come back above it.
if [ "$mode" = twm ]; then
  stop_wm
  start_wm 'AutoRaise { "Quorbel" }'
fi
start
item 30002
if [ "$mode" = twm ]; then
  # The manager raises the main window the pointer enters before the View menu opens over it.
  point_to "$main" 212 10
  wait_for "the window manager to raise the main window the pointer entered" topmost "$main"
fi
click_in "$main" 212 10
menu_opened || fail "the View menu does not open"
click_in - $((MX + 20)) $((MY + 106))
box_titled Player
player=$box
if [ "$mode" = twm ]; then
  # The pointer enters the box, then the main window's panel away from the box: the manager raises
  # the main window and offers it the focus, which the program takes, raising the box again above
  # it; a click there keeps the box above.
  point_to "$player" 10 10
  point_to "$main" 600 400
  wait_for "the Player box above the main window the manager raised" above "$player" "$main"
  xdo click 1
  wait_for "the Player box to come back above the main window clicked" above "$player" "$main"
fi
outer_place "$player"
px0=$OX
py0=$OY
choose 30002
program_ends "File > Exit with the Player box open"
settings
grep -q '^dword PlayerBox WndProp Visible=0x00000001$' "$settings" || { grep PlayerBox "$settings" >&2; fail "the settings do not keep the Player box shown"; }
player=
start player
place_becomes "$player" "$px0" "$py0" "the reopened Player box"
if [ "$mode" = twm ]; then
  # The pointer enters the box, then the main window: the manager raises the main window, the box
  # comes back above it, and the File menu opens over both.
  point_to "$player" 10 10
  point_to "$main" 15 10
  wait_for "the Player box above the main window the manager raised" above "$player" "$main"
fi
choose 30002
program_ends "File > Exit (the Player box reopened)"
echo "$test_name: menus choose with the mouse, the place is kept over five runs, the Player box stays above and reopens"
