#!/bin/sh
# MIDI learn on the program playing the demo on a real display (run on a virtual X server, screen
# 1024 x 768) through a private JACK server (the dummy driver, no realtime), as a user with a
# controller behind a MIDI interface does it, each step checked on what the menus and the panel
# show:
# 1. a right click on Cutoff and its menu's "MIDI Learn" switch learn on: the item is ticked when
#    Cutoff's menu opens again;
# 2. the same item chosen again leaves learn on (a second learn item does not undo the first),
#    and Settings > "MIDI Learn" is ticked too;
# 3. controller 74 sent twice over JACK teaches Cutoff: learn goes off (Cutoff's menu as at the
#    start, Settings > "MIDI Learn" no longer ticked);
# 4. controller 74 at 127 then moves Cutoff: its view changes.
# Without jackd the test is skipped (status 77).
#
#   learn_test.sh QUORBEL PANEL_RUN_SHOT SETTINGS_WINDOWS_SHOT COMPARE_SHOT CLOSE_REQUEST JACK_CONTROLLERS
set -u
program=$1
shot=$2
menu_shot=$3
compare=$4
close_request=$5
controllers=$6
test_name="learn test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
start_private_jack 48000 256

# Where Cutoff, its view and its menu's item are, from the headless run of the same start; where
# Settings > "MIDI Learn" (command 1228) is.
mkdir "$dir/shot" "$dir/menu"
QUORBEL_SETTINGS_DIR="$dir/menu" QUORBEL_HEADLESS=1 timeout 120 "$menu_shot" menu 1228 -- --device File > "$dir/menu.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless menu run failed"; }
menu_items="$dir/menu.txt"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" pictures "$dir" --jack > "$dir/points.txt" 2> "$dir/shot.err" ||
  { cat "$dir/shot.err" >&2; fail "the headless run failed"; }
cutoff_view=$(sed -n 's/^cutoffview //p' "$dir/points.txt")
[ -n "$cutoff_view" ] && grep -q '^learnitem ' "$dir/points.txt" ||
  fail "the headless run gives no Cutoff view or learn item: $(cat "$dir/points.txt")"

env -u QUORBEL_HEADLESS "$program" --jack > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done
xdo mousemove 1010 760

# A screenshot of window $1 as $dir/$2.xwd once it has settled (two screenshots one after the
# other alike, at most 30 s), of its part $3 when given.
settled_shot() {
  shot_of=$1
  tag=$2
  shift 2
  timeout 5 xwd -id "$shot_of" -silent > "$dir/$tag.xwd" || fail "no screenshot $tag"
  settle_tries=0
  while :; do
    sleep 0.2
    timeout 5 xwd -id "$shot_of" -silent > "$dir/now.xwd" || fail "no screenshot $tag"
    "$compare" "$dir/now.xwd" "$dir/$tag.xwd" "$@" > /dev/null 2>&1 && return 0
    mv "$dir/now.xwd" "$dir/$tag.xwd"
    settle_tries=$((settle_tries + 1))
    [ $settle_tries -lt 150 ] || fail "waited 30 s for the window to settle for $tag"
  done
}
same() { "$compare" "$dir/$1.xwd" "$dir/$2.xwd" > /dev/null 2>&1; }
# Waits (at most 30 s) until the shown menu $menu has gone.
menu_gone() {
  gone_tries=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$menu"; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || fail "waited 30 s for the menu to close"
    sleep 0.2
  done
}
# Opens Cutoff's context menu by a right click and keeps its picture as $dir/$1.xwd.
cutoff_menu() {
  point cutoff
  click_in "$window" "$px" "$py" 3
  context_menu || fail "a right click on Cutoff opens no menu"
  settled_shot "$menu" "$1"
}
# Chooses "MIDI Learn" in the open context menu.
choose_learn() {
  point learnitem
  click_in "$menu" "$px" "$py"
  menu_gone
  xdo mousemove 1010 760
}
# Closes the open context menu.
close_menu() {
  xdo key Escape
  menu_gone
  xdo mousemove 1010 760
}
# Opens the Settings menu by its title and keeps its picture as $dir/$1.xwd; closes it.
settings_menu() {
  item 1228
  xdo windowfocus --sync "$main"
  click_in "$main" "$tx" 10
  menu_opened || fail "the Settings menu does not open"
  settled_shot "$menu" "$1"
  close_menu
}
# Controller 74 on channel 1 with the values given, into the program's JACK MIDI input.
send_cc() {
  timeout 20 "$controllers" quorbel:midi_in 0 74 "$@" 2>> "$dir/controllers.txt" ||
    { cat "$dir/controllers.txt" >&2; fail "controller 74 cannot be sent"; }
}

cutoff_menu cutoff_off
choose_learn
cutoff_menu cutoff_on
same cutoff_on cutoff_off && fail "Cutoff's MIDI Learn is not ticked after it was chosen"
choose_learn
cutoff_menu cutoff_again
same cutoff_again cutoff_on || fail "Cutoff's MIDI Learn chosen again switches learn off"
close_menu
settings_menu settings_on
echo "$test_name: Cutoff's MIDI Learn ticks its item, and chosen again leaves it ticked"

# The controller comes twice in a row (a learn needs it twice): learn goes off.
send_cc 10 10 10
learn_tries=0
while :; do
  cutoff_menu cutoff_now
  close_menu
  same cutoff_now cutoff_off && break
  learn_tries=$((learn_tries + 1))
  [ $learn_tries -lt 15 ] || fail "controller 74 does not end the learn"
done
# Cutoff still selected, learn off: the Settings item differs from the one taken while learning
# by its tick alone.
settings_menu settings_off
same settings_off settings_on && fail "Settings > MIDI Learn shows no tick while learn is on"
echo "$test_name: controller 74 taught Cutoff; Settings > MIDI Learn was ticked while learning"
# shellcheck disable=SC2086
settled_shot "$window" cutoff0 $cutoff_view
send_cc 127 127
changed_tries=0
# shellcheck disable=SC2086
while timeout 5 xwd -id "$window" -silent > "$dir/now.xwd" && "$compare" "$dir/now.xwd" "$dir/cutoff0.xwd" $cutoff_view > /dev/null 2>&1; do
  changed_tries=$((changed_tries + 1))
  [ $changed_tries -lt 100 ] || fail "controller 74 at 127 does not move Cutoff"
  sleep 0.2
done
echo "$test_name: controller 74 moves Cutoff"

close_window
