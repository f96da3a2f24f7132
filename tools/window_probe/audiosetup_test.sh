#!/bin/sh
# The audio setup and the Sample Rate submenu on a real display (run on a virtual X server,
# screen 1024 x 768), the program on a private JACK server (the dummy driver at 44100 Hz), driven
# with xdotool as a user does:
# - quorbel:out_1 connected to system:playback_2 with jack_connect; the setup opened and OK
#   clicked: the connection is still there.
# - System > Audio + MIDI Settings..., the "..." beside Interface opens its menu, "File" chosen,
#   OK: the program leaves the JACK server (jack_lsp lists none of its ports); the setup again,
#   "JACK" chosen from the same menu, the "..." beside Sample Rate opens the rate menu, OK: the
#   program's ports are back on the server.
# - The Sample Rate submenu ticks 44100 at the start; 88200 chosen, the submenu's tick moves
#   (the submenu differs from its first look); 44100 chosen again, the submenu looks as at the
#   start again (the tick back on 44100, which the ensemble runs at).
# Without jackd the test is skipped (status 77).
#
#   audiosetup_test.sh QUORBEL SETTINGS_WINDOWS_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="audio setup test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
start_private_jack 44100 256

# The headless places, from a settings folder of their own.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" devices File -- --jack \
  > "$dir/places.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless places of the setup failed"; }
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" menu 1203 1164 1167 -- --jack \
  > "$dir/menu.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless menu places failed"; }
menu_items="$dir/menu.txt"
# Sets px, py to the place of control $1 of the setup, or of item $2 of its menu $1.
setup_place() {
  if [ $# -eq 1 ]; then
    set -- $(grep "^place $1 " "$dir/places.txt")
    [ $# -eq 4 ] || fail "no place for control $1 of the setup"
    px=$3 py=$4
  else
    set -- $(grep "^item $1 [0-9]* [0-9]* [0-9]* $2\$" "$dir/places.txt")
    [ $# -ge 6 ] || fail "no item $2 in the setup's $1 menu: $(grep "^item $1 " "$dir/places.txt")"
    px=$4 py=$5
  fi
}
grep -q '^item rate ' "$dir/places.txt" || fail "the setup's rate menu lists nothing"

# The number of the program's ports on the JACK server.
ports() {
  timeout 10 jack_lsp 2> /dev/null | grep -c '^quorbel:'
}
# Waits (at most 30 s) until the program has ports on the server ($1 = yes) or none ($1 = no).
ports_become() {
  ports_tries=0
  while :; do
    n=$(ports)
    { [ "$1" = yes ] && [ "$n" -gt 0 ]; } || { [ "$1" = no ] && [ "$n" -eq 0 ]; } && return 0
    ports_tries=$((ports_tries + 1))
    [ $ports_tries -lt 150 ] || fail "$2"
    sleep 0.2
  done
}
# Clicks the point px, py of the setup window $setup.
click_setup() {
  click_in "$setup" "$px" "$py"
}
# Waits (at most 30 s) until the window $1 is gone.
gone() {
  gone_tries=0
  while timeout 10 xdotool getwindowname "$1" > /dev/null 2>&1; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || fail "waited 30 s for $2 to close"
    sleep 0.2
  done
}
# Opens the audio setup, chooses the interface TYPE from the menu of the "..." beside Interface,
# opens the rate menu when $2 is "rate" (and closes it with a click on its first item), and OK.
setup_with() {
  choose 1203
  find_window "Audio Setup"
  setup=$window
  window=$main
  # The page as it shows before the menu opens over it.
  window_settled "$setup" page
  setup_place 24
  click_setup
  wait_for "the menu of the \"...\" beside Interface to show" shot_differs "$setup" page
  window_settled "$setup" menu
  setup_place type "$1"
  click_setup
  wait_for "the menu of the \"...\" beside Interface to close" shot_differs "$setup" menu
  if [ "${2-}" = rate ]; then
    window_settled "$setup" page
    setup_place 23
    click_setup
    wait_for "the menu of the \"...\" beside Sample Rate to show" shot_differs "$setup" page
    window_settled "$setup" menu
    # The server's one rate.
    set -- $(grep '^item rate 0 ' "$dir/places.txt")
    px=$4 py=$5
    click_setup
    wait_for "the menu of the \"...\" beside Sample Rate to close" shot_differs "$setup" menu
  fi
  setup_place 1
  click_setup
  gone "$setup" "the audio setup"
}
# Opens the Sample Rate submenu from the bar with the pointer on the item of command $1; sets $sub
# to the submenu's window and SX, SY to its top-left corner.
open_rates() {
  set -- $(grep "^sub $1 " "$menu_items")
  [ $# -eq 5 ] || fail "no submenu item for command $1"
  sub_title=$3 sub_parent=$4 sub_item=$5
  xdo windowfocus --sync "$main"
  click_in "$main" "$sub_title" 10
  menu_opened || fail "the menu of the Sample Rate submenu does not open"
  parent=$menu
  point_to - $((MX + 20)) $((MY + sub_parent))
  sub=
  sub_tries=0
  while [ -z "$sub" ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$main" ] || [ "$w" = "$parent" ] || sub=$w
    done
    [ -n "$sub" ] && break
    sub_tries=$((sub_tries + 1))
    [ $sub_tries -lt 150 ] || fail "waited 30 s for the Sample Rate submenu to open"
    sleep 0.2
  done
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$sub")"
  SX=$X SY=$Y
  point_to - $((SX + 20)) $((SY + sub_item))
}
# Chooses command $1 from the Sample Rate submenu, after a screenshot of the open submenu kept as
# $dir/$2.xwd (the pointer on the item of command $1).
choose_rate() {
  open_rates "$1"
  window_settled "$sub" "$2"
  xdo click 1
  gone "$sub" "the Sample Rate submenu"
}
# Waits (at most 30 s) until the Sample Rate submenu, opened with the pointer on the item of
# command $1, looks as $dir/$2.xwd ($3 = same) or otherwise ($3 = other); closes it with Escape.
rates_look() {
  open_rates "$1"
  look_tries=0
  while :; do
    timeout 5 xwd -id "$sub" -silent > "$dir/now.xwd" || fail "no screenshot of the Sample Rate submenu"
    if "$compare" "$dir/now.xwd" "$dir/$2.xwd" > /dev/null 2>&1; then same=same; else same=other; fi
    [ "$same" = "$3" ] && break
    look_tries=$((look_tries + 1))
    [ $look_tries -lt 150 ] || fail "$4 (waited 30 s)"
    sleep 0.2
  done
  xdo key Escape
  xdo key Escape
  gone "$sub" "the Sample Rate submenu"
}

env -u QUORBEL_HEADLESS "$program" --jack > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done
ports_become yes "the program has no ports on the JACK server"

# A connection made outside the program (quorbel:out_1 also to system:playback_2) outlasts the
# setup's OK.
command -v jack_connect > /dev/null 2>&1 || fail "jack_connect is not installed"
timeout 10 jack_connect quorbel:out_1 system:playback_2 || fail "quorbel:out_1 cannot be connected to system:playback_2"
setup_with JACK
ports_become yes "after the setup's OK the program has no ports on the server"
timeout 10 jack_lsp -c 2> /dev/null | awk '/^[^ \t]/ { port = $0; next } port == "quorbel:out_1" && $1 == "system:playback_2" { found = 1 }
  END { exit !found }' || fail "the setup's OK dropped the connection quorbel:out_1 -> system:playback_2 made outside: $(jack_lsp -c)"

# The device chosen in the setup is the one the program runs on.
setup_with File
ports_become no "after File was chosen in the audio setup the program still runs on the JACK server"
setup_with JACK rate
ports_become yes "after JACK was chosen in the audio setup the program has no ports on the server"

# The Sample Rate submenu: 44100 ticked at the start (the pointer on 88200's item), 88200 chosen,
# then 44100 again.
choose_rate 1167 start
rates_look 1167 start other "the Sample Rate submenu's tick does not move to 88200"
choose_rate 1164 at88200
rates_look 1167 start same "after 44100 was chosen again the Sample Rate submenu does not tick 44100"
ports_become yes "the program left the JACK server"
kill -0 "$pid" 2>/dev/null || { cat "$dir/err.txt" >&2; fail "the program ended"; }
# SIGTERM, so that the program leaves the JACK server as a user's quit does (a client killed outright
# keeps the server waiting for it for minutes).
term_program
echo "audio setup test: the device chosen in the setup runs, and the Sample Rate submenu ticks the rate chosen"
