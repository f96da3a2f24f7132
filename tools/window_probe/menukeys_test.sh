#!/bin/sh
# Menu keys on a real display (run on a virtual X server, screen 1024 x 768), typed with xdotool:
# 1. in the main window, Alt+F and F10 open the File menu (the bar's first title) and Alt+T the
#    Settings menu right of it; Escape closes each; in the File menu opened by F10, Right opens
#    the bar's second menu, Left the File menu again and Left once more the bar's last menu;
# 2. in the chooser "Where is "a.wav"?" that the program opens for a moved sample (after Yes,
#    clicked in its box), Escape with the Type dropdown open closes the dropdown alone (the
#    chooser shows as before it opened); the next Escape cancels the chooser.
#
#   menukeys_test.sh QUORBEL DIALOG_PROBE
set -u
program=$1
probe=$2
test_name="menu keys test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# Waits (at most 30 s) until no window of the program but $main shows.
menu_closed() {
  closed_tries=0
  while [ "$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$main" | wc -l)" -gt 0 ]; do
    closed_tries=$((closed_tries + 1))
    [ $closed_tries -lt 150 ] || fail "$1 leaves its menu open (waited 30 s)"
    sleep 0.2
  done
}
# Types the key $1 into the main window and sets mx to the left edge of the menu it opens.
opens_menu() {
  xdo windowfocus --sync "$main"
  xdo key "$1"
  menu_opened || fail "$1 opens no menu"
  mx=$MX
  xdo key Escape
  menu_closed "Escape after $1"
}

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done
opens_menu alt+f
file_x=$mx
opens_menu F10
[ "$mx" = "$file_x" ] || fail "F10 opens the menu at $mx, Alt+F the File menu at $file_x"
opens_menu alt+t
[ "$mx" -gt "$file_x" ] || fail "Alt+T opens the menu at $mx, not right of File at $file_x"
settings_x=$mx
# Whether one menu shows and its left edge satisfies the tests "$1 $2" and "$3 $4" (when given).
menu_edge() {
  shown=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$main")
  [ "$(echo "$shown" | grep -c .)" -eq 1 ] || return 1
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$shown")"
  [ "$X" "$1" "$2" ] && { [ $# -lt 4 ] || [ "$X" "$3" "$4" ]; }
}
xdo windowfocus --sync "$main"
xdo key F10
wait_for "F10 to open the File menu" menu_edge -eq "$file_x"
# The second title lies between File and Settings.
for step in "Right -gt $file_x -lt $settings_x" "Left -eq $file_x" "Left -gt $settings_x"; do
  set -- $step
  key=$1
  shift
  xdo key "$key"
  wait_for "$key to open the menu whose left edge is $*" menu_edge "$@"
done
xdo key Escape
menu_closed "Escape after Left and Right"
stop_program

mkdir -p "$dir/ens" "$dir/work" "$dir/user/Vellmark/Orvendel"
"$probe" ensemble "$dir/ens" > /dev/null 2>&1 || fail "the ensemble could not be made"
mv "$dir/ens/a.wav" "$dir/work/a.wav" || fail "the sample could not be moved"
printf '; Quorbel settings 1\nsz AudioWorkDir=%s\n' "$dir/work" > "$dir/user/Vellmark/Orvendel/settings"
env -u QUORBEL_HEADLESS "$program" "$dir/ens/missing.ens" --out "$dir/out.wav" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
box=$window
eval "$(timeout 10 xdotool getwindowgeometry --shell "$box")"
# Yes, the first of the three buttons (75 pixels wide, 10 apart, centred 23 pixels above the bottom).
click_in "$box" $(((WIDTH - 245) / 2 + 37)) $((HEIGHT - 23))
find_window 'Where is "a\.wav"\?'
# The chooser's face before the dropdown opens (the name field's editing ended by a click on the
# label "Type:", the pointer on the dropdown's button), and while it is open.
shot() { timeout 5 xwd -id "$window" -silent > "$dir/$1.xwd" || fail "no screenshot of the chooser"; }
click_in "$window" 30 316
point_to "$window" 277 316
chooser_settled() {
  shot before
  shot again
  cmp -s "$dir/before.xwd" "$dir/again.xwd"
}
wait_for "the chooser to settle (two screenshots alike)" chooser_settled
# Whether the chooser shows otherwise than before the dropdown opened.
dropdown_shown() {
  shot open
  ! cmp -s "$dir/before.xwd" "$dir/open.xwd"
}
click_in "$window" 277 316
wait_for "the Type dropdown to open on a click" dropdown_shown
xdo windowfocus --sync "$window"
xdo key Escape
# The dropdown closes and the chooser stays as it was.
same_tries=0
while :; do
  timeout 10 xdotool getwindowname "$window" > /dev/null 2>&1 || fail "Escape closed the chooser with its dropdown"
  shot after
  cmp -s "$dir/before.xwd" "$dir/after.xwd" && break
  same_tries=$((same_tries + 1))
  [ $same_tries -lt 150 ] || fail "Escape leaves the dropdown open (waited 30 s)"
  sleep 0.2
done
xdo key Escape
# The second Escape cancels the chooser.
tries=0
while timeout 10 xdotool getwindowname "$window" > /dev/null 2>&1; do
  tries=$((tries + 1))
  [ $tries -lt 150 ] || fail "the second Escape did not cancel the chooser (waited 30 s)"
  sleep 0.2
done
stop_program
echo "$test_name: Alt+F, F10 and Alt+T open their menus; Escape closes a dropdown in the chooser before the chooser"
