#!/bin/sh
# Stored window layouts on a real display (run on a virtual X server, screen 1024 x 768, no window
# manager), the tool windows' places restored (the setting on): the properties window shown from
# the View menu, View > Store Layout > Layout 1, the window moved elsewhere by the user, View >
# Recall Layout > Layout 1: the window is back at the place it had when the layout was stored.
#
#   layouts_test.sh QUORBEL
set -u
program=$1
test_name="layouts test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# Whether a window of the program other than the main window, the properties window and the menu
# $1 shows (the submenu); sets SX, SY to its corner.
submenu_shown() {
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$main" ] || [ "$w" = "$props" ] || [ "$w" = "$1" ] && continue
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
    SX=$X SY=$Y
    return 0
  done
  return 1
}
# Chooses Layout 1 (the first row) of the View menu's submenu in the row at $1 (16 pixels a row:
# Store Layout at 154, Recall Layout at 170), the pointer resting on the row to open it.
choose_layout_1() {
  open_bar_menu 212 "$props"
  view_menu=$menu
  point_to - $((MX + 20)) $((MY + $1))
  wait_for "the submenu of the View menu's row at $1" submenu_shown "$view_menu"
  click_in - $((SX + 20)) $((SY + 8))
  wait_for "the menus to close" menus_closed
}
menus_closed() {
  ! submenu_shown "$view_menu" && ! timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null |
    grep -vx -e "$main" -e "$props" | grep -q .
}

# Layouts keep the tool windows' places with the setting that restores them on.
mkdir -p "$dir/user/Vellmark/Orvendel"
printf '; Quorbel settings 1\ndword Tool Windows Restore Window Settings=0x00000001\n' > "$dir/user/Vellmark/Orvendel/settings"
props=
start_main_window --alsa null
# View is the fifth title of the bar; Show Properties its row at 42.
open_bar_menu 212
click_in - $((MX + 20)) $((MY + 42))
window_titled Properties
props=$titled
eval "$(timeout 10 xdotool getwindowgeometry --shell "$props")"
x0=$X y0=$Y
choose_layout_1 154
xdo windowmove "$props" 600 400
wait_for "the properties window to move to 600,400" shown_at 600 400
choose_layout_1 170
wait_for "Recall Layout 1 to put the properties window back at $x0,$y0" shown_at "$x0" "$y0"
term_program
echo "$test_name: Recall Layout 1 puts the properties window back at $x0,$y0"
