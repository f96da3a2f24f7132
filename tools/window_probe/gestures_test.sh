#!/bin/sh
# Mouse gestures on the program playing the demo on a real display (run on a virtual X server,
# screen 1024 x 768) through a private JACK server (the dummy driver, no realtime), driven by
# xdotool as a user's hand, each checked on what the window shows:
# - a rubber band over the playing panel (drawn while the level meter animates under it) leaves
#   the panel right of the meter as it was before the band;
# - the hint shown over Cutoff goes when the pointer leaves the window;
# - Volume dragged above the window's top and released there stops: the pointer coming back
#   over the fader with no button held changes nothing;
# - the instrument frame dragged out by its top strip and released outside the window stops
#   following the pointer.
# "Nothing changes" is checked after a context menu opened and closed at the pointer: by then the
# program has handled every earlier input. Without jackd the test is skipped (status 77).
#
#   gestures_test.sh QUORBEL PANEL_RUN_SHOT COMPARE_SHOT CLOSE_REQUEST
set -u
program=$1
shot=$2
compare=$3
close_request=$4
test_name="gestures test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
start_private_jack 48000 256

# Where the views are, from the headless run of the same start (settings folder as fresh).
mkdir "$dir/shot"
headless_settings="$dir/shot"
headless_run "$dir/points.txt" 120 "the headless run" "$shot" pictures "$dir" --jack
rect() { sed -n "s/^$1 //p" "$dir/points.txt"; }
still=$(rect still)
meter=$(rect meter)
# Volume's view below its label (which marks the selection a press makes), left of the level
# meter, which lies beside it and follows the phrase.
set -- $(rect volumecontrol) $(rect meter)
[ $# -eq 8 ] && volume_view="$1 $2 $(($3 < $5 ? $3 : $5)) $4" || volume_view=
[ -n "$still" ] && [ -n "$meter" ] && [ -n "$volume_view" ] && grep -q '^frame ' "$dir/points.txt" ||
  fail "the headless run gives no meter, Volume or frame: $(cat "$dir/points.txt")"

env -u QUORBEL_HEADLESS "$program" --jack > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
startup_done
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
wx=$X
wy=$Y
ww=$WIDTH
wh=$HEIGHT
# Points of the window's background, away from the frames, and the band's corners (the band
# takes in Cutoff, which gives the context menu of the steps' "sync" without changing what is
# selected).
echo "background1 $((ww - 120)) $((wh - 100))" >> "$dir/points.txt"
echo "background2 $((ww - 220)) $((wh - 200))" >> "$dir/points.txt"
echo "bandstart $((ww - 140)) 290" >> "$dir/points.txt"
echo "bandend 20 150" >> "$dir/points.txt"
# The pointer away from the window.
point_to - 1010 760

# ---- the steps of the gestures
# The pointer to a named point of the window.
step_to() {
  point "$1"
  point_to "$window" "$px" "$py"
}
step_press() {
  step_to "$1"
  xdo mousedown 1
}
step_release() { xdo mouseup 1; }
# A click on the toolbox's hints switch (384, 4, 408, 28 of the toolbox at the top of the client
# area): hints on.
step_hints() {
  click_in "$window" 396 $(($(rect band) + 16))
}
# The pointer outside the window: above its top, or past its right and bottom edges.
step_above() {
  [ "$wy" -ge 20 ] || fail "the window's top is at $wy: no room above it"
  point_to - "$((wx + px))" "$((wy / 2))"
}
step_outside() {
  point_to - 1010 760
}
# A screenshot of the window as $dir/TAG.xwd, taken once its part REGION has settled: two
# screenshots one after the other show it alike (at most 30 s).
step_shot() {
  tag=$1
  shift
  timeout 5 xwd -id "$window" -silent > "$dir/$tag.xwd" || fail "no screenshot $tag"
  settle_tries=0
  while :; do
    sleep 0.2
    timeout 5 xwd -id "$window" -silent > "$dir/now.xwd" || fail "no screenshot $tag"
    "$compare" "$dir/now.xwd" "$dir/$tag.xwd" "$@" > /dev/null 2>&1 && return 0
    mv "$dir/now.xwd" "$dir/$tag.xwd"
    settle_tries=$((settle_tries + 1))
    [ $settle_tries -lt 150 ] || { echo "$test_name: the window does not settle for $tag" >&2; return 1; }
  done
}
# Waits (at most 30 s) until the part REGION of the window differs from the screenshot TAG.
step_changed() {
  tag=$1
  shift
  changed_tries=0
  while timeout 5 xwd -id "$window" -silent > "$dir/now.xwd" &&
        "$compare" "$dir/now.xwd" "$dir/$tag.xwd" "$@" > /dev/null 2>&1; do
    changed_tries=$((changed_tries + 1))
    [ $changed_tries -lt 150 ] || return 1
    sleep 0.2
  done
}
# Waits (at most 30 s) until the part REGION of the window equals the screenshot TAG; shows the
# last comparison when it does not.
step_same() {
  tag=$1
  shift
  same_tries=0
  until timeout 5 xwd -id "$window" -silent > "$dir/now.xwd" &&
        "$compare" "$dir/now.xwd" "$dir/$tag.xwd" "$@" > "$dir/compare.txt" 2>&1; do
    same_tries=$((same_tries + 1))
    if [ $same_tries -ge 150 ]; then
      cat "$dir/compare.txt" >&2
      return 1
    fi
    sleep 0.2
  done
}
# Opens the context menu at the named point and closes it: the program has handled every input
# before it once the menu shows.
step_sync() {
  step_to "$1"
  xdo click 3
  context_menu || fail "no context menu opens at $1"
  xdo key Escape
  gone_tries=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$menu"; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || fail "the context menu at $1 does not close"
    sleep 0.2
  done
}
# Waits (at most 30 s) until the meter shows two different pictures one after the other: the
# panel plays and the meter repaints.
step_animates() {
  timeout 5 xwd -id "$window" -silent > "$dir/meter_a.xwd" || fail "no screenshot of the meter"
  animate_tries=0
  while :; do
    timeout 5 xwd -id "$window" -silent > "$dir/meter_b.xwd" || fail "no screenshot of the meter"
    "$compare" "$dir/meter_b.xwd" "$dir/meter_a.xwd" $meter > /dev/null 2>&1 || return 0
    animate_tries=$((animate_tries + 1))
    [ $animate_tries -lt 150 ] || return 1
    sleep 0.2
  done
}

# ---- the gestures: target | input sequence | expected outcome, each a list of steps ("sync"
# makes sure the program has handled the input before; "changed" and "same" wait for a state).
# The band runs twice over the same corners, so the views it selects are selected in the picture
# taken before the second band too; the meter animates under the second one.
cat > "$dir/gestures.txt" << EOF
the band over the playing meter and the instrument's faders|press bandstart; to bandend; release; sync cutoff; shot before $still; press bandstart; to bandend; changed before $still; animates; release|same before $still
the hint over Cutoff|hints; shot away $still; to cutoff; changed away $still|outside; same away $still
Volume dragged above the window's top, released there, back with no button held|shot start $volume_view; press volume; above; release; changed start $volume_view; shot released $volume_view; to bottom; sync cutoff|same released $volume_view
the instrument frame dragged out by its top strip, released outside, back with no button held|press frame; outside; release; to background1; sync volume; shot placed $still; to background2; sync volume|same placed $still
EOF
# Runs the steps of a list ("WORD ARGUMENTS; ..."); false at the first that fails.
run_steps() {
  steps=$1
  while [ -n "$steps" ]; do
    current=${steps%%;*}
    if [ "$current" = "$steps" ]; then steps=; else steps=${steps#*;}; fi
    # shellcheck disable=SC2086
    set -- $current
    [ $# -gt 0 ] || continue
    word=$1
    shift
    "step_$word" "$@" || { echo "$test_name: step \"$current\" failed" >&2; return 1; }
  done
}
while IFS='|' read -r target sequence outcome <&3; do
  run_steps "$sequence" || fail "$target: the input could not be given"
  run_steps "$outcome" || fail "$target: the window does not show the expected outcome ($outcome)"
  echo "$test_name: $target: as expected"
done 3< "$dir/gestures.txt"

close_window
