# Shared by the tools' display tests (run on a virtual X server) and their headless scripts; sourced
# with "$test_name" set (the prefix of every failure message):
#   . "$(dirname "$0")/../xvfb_test_common.sh"
# It makes the temporary folder $dir (also the settings folder), removed at exit together with
# the program started in the background whose id is in $pid.
dir=$(mktemp -d)
pid=
export QUORBEL_SETTINGS_DIR="$dir"

# Ends the background process whose id is $1, if there is one, with the signal $2 (TERM when
# not given) and waits for it.
end_background() {
  [ -n "$1" ] || return 0
  kill "-${2:-TERM}" "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}
# The program on the display holds the test's output open: it never outlives the script.
stop_program() {
  end_background "$pid" KILL
  pid=
}
# A private JACK server started by start_private_jack, stopped so that it leaves the library's
# registry of servers (a server killed outright keeps its entry, and the registry holds few).
jack_server=
stop_private_jack() {
  end_background "$jack_server"
  jack_server=
}
# The window manager started by start_wm.
wm=
stop_wm() {
  end_background "$wm"
  wm=
}
cleanup() {
  stop_program
  stop_private_jack
  stop_wm
  rm -rf "$dir"
}
trap cleanup EXIT
# A failure while the program started in the background has already ended says so, with what it
# wrote to $dir/err.txt.
fail() {
  echo "$test_name: $*" >&2
  if [ -n "$pid" ] && ! ps -o stat= -p "$pid" 2>/dev/null | grep -qv '^Z'; then
    echo "$test_name: the program started in the background has ended" >&2
    [ -f "$dir/err.txt" ] && cat "$dir/err.txt" >&2
  fi
  exit 1
}
# Runs xdotool (at most 10 s); fails the test when it cannot.
xdo() {
  timeout 10 xdotool "$@" || fail "xdotool $* failed"
}
# Waits (at most 30 s, a try every 0.2 s) until COMMAND succeeds; fails the test saying what it
# waited for.
#   wait_for WHAT COMMAND [ARGUMENT...]
wait_for() {
  wait_what=$1
  shift
  wait_tries=0
  until "$@"; do
    wait_tries=$((wait_tries + 1))
    [ $wait_tries -lt 150 ] || fail "waited 30 s for $wait_what"
    sleep 0.2
  done
}
# Moves the pointer to X Y of window WINDOW (of the screen when WINDOW is -) and waits until the
# server has it there, so that what follows happens at that point (xdotool's own --sync waits
# for ever when the pointer is there already). Sets no variable but to_x, to_y (the screen point).
#   point_to WINDOW X Y
point_to() {
  if [ "$1" = - ]; then
    to_x=$2
    to_y=$3
  else
    to_geometry=$(timeout 10 xdotool getwindowgeometry --shell "$1") || fail "window $1 has gone"
    to_x=$(($(echo "$to_geometry" | sed -n 's/^X=//p') + $2))
    to_y=$(($(echo "$to_geometry" | sed -n 's/^Y=//p') + $3))
  fi
  xdo mousemove "$to_x" "$to_y"
  wait_for "the pointer to reach $to_x,$to_y" pointer_at "$to_x" "$to_y"
}
# Whether the pointer is at the screen point $1,$2.
pointer_at() {
  [ "$(timeout 10 xdotool getmouselocation 2>/dev/null | sed -n 's/^x:\([-0-9]*\) y:\([-0-9]*\) .*/\1,\2/p')" = "$1,$2" ]
}
# Clicks BUTTON (the left one when not given) at X Y of window WINDOW (of the screen when -).
#   click_in WINDOW X Y [BUTTON]
click_in() {
  point_to "$1" "$2" "$3"
  xdo click "${4:-1}"
}
# Lets the double-click time (half a second) pass, so that the next press at about the same place
# of the same window is a click of its own, as a user's unhurried second click is. It decides no
# outcome by the machine's speed: a longer pause is only more unhurried.
double_click_gap() {
  sleep 0.6
}
# Whether window $1 still exists.
window_exists() {
  timeout 10 xdotool getwindowname "$1" > /dev/null 2>&1
}
# Whether window $1 is gone.
window_absent() {
  ! window_exists "$1"
}
# Whether the program $pid shows window $1.
window_shown() {
  timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1"
}
# Whether the program $pid no longer shows window $1.
window_hidden() {
  ! window_shown "$1"
}
# Whether the input focus is on window $1.
focused() {
  [ "$(timeout 10 xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
# Whether the input focus is elsewhere than on window $1.
unfocused() {
  ! focused "$1"
}
# Whether the program $pid shows a window whose top-left corner on the screen is $1,$2; sets
# $shown_window to it.
shown_at() {
  for shown_window in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$shown_window")"
    [ "$X,$Y" = "$1,$2" ] && return 0
  done
  shown_window=
  return 1
}
# Waits (at most 30 s) until window $1 is gone; else fails saying that WHAT ($2) does not close.
window_gone() {
  wait_for "${2:-window $1} to close" window_absent "$1"
}
# Waits (at most 30 s) for the shown window titled TITLE and sets $window to it. A window made
# hidden and replaced before it is first shown (the display library may do so) is not taken, and
# a search that a window going away during it ends with an error is made again.
find_window() {
  window=
  find_tries=0
  while [ $find_tries -lt 300 ]; do
    window=$(timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    find_tries=$((find_tries + 1))
    sleep 0.1
  done
  fail "no window titled $1"
}
# Waits (at most 30 s) until the program $pid shows its main window alone: the start-up picture
# over it has gone (seen, or not shown within 1 s), so a window that opens next is not taken for it.
startup_done() {
  startup_tries=0
  startup_seen=
  while [ $startup_tries -lt 150 ]; do
    shown=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
    [ "$shown" -gt 1 ] && startup_seen=1
    [ "$shown" -le 1 ] && { [ -n "$startup_seen" ] || [ $startup_tries -ge 5 ]; } && return 0
    startup_tries=$((startup_tries + 1))
    sleep 0.2
  done
  fail "the start-up picture does not go away"
}
# Waits as startup_done, then sets $main and $window to the program's one shown window, its main
# window (the start-up picture, also titled Quorbel, may have been the window found first).
main_window() {
  startup_done
  main=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$main" ] || fail "the main window is not shown"
  window=$main
}
# Waits (at most TRIES / 5 s) until the screenshot of window WINDOW, or its part X Y W H when
# given, matches the picture $dir/NAME.tga; shows the last comparison when it does not.
#   shot_matches WINDOW TRIES NAME [X Y W H]
shot_matches() {
  shot_window=$1
  shot_most=$2
  shot_name=$3
  shift 3
  shot_tries=0
  while [ $shot_tries -lt "$shot_most" ]; do
    if timeout 5 xwd -id "$shot_window" -silent > "$dir/shot.xwd" 2> "$dir/compare.txt" &&
       "$compare" "$dir/shot.xwd" "$dir/$shot_name.tga" "$@" > "$dir/compare.txt" 2>&1; then
      return 0
    fi
    shot_tries=$((shot_tries + 1))
    sleep 0.2
  done
  cat "$dir/compare.txt" >&2
  return 1
}
# Waits (at most 30 s: a machine whose cores are all busy may take that long to paint) until the
# screenshot of window $2 ($window when not given) matches the picture $dir/$1.tga.
matches() {
  shot_matches "${2-$window}" 150 "$1"
}
# Waits (at most 30 s, or $2 / 5 s) until window $window from the row $top down (the panel's part,
# below the toolbox whose load and meter follow the audio) matches the picture $dir/$1.tga.
panel_matches() {
  shot_matches "$window" "${2-150}" "$1" 0 "$top" 100000 100000
}
# Waits (at most 30 s) until the part $2 ("X Y W H", the view area $area when not given) of window
# $window's screenshot matches the picture $dir/$1.tga.
area_matches() {
  # shellcheck disable=SC2086
  shot_matches "$window" 150 "$1" ${2-$area}
}
# The file of the lines "NAME X Y ..." that a headless picture tool printed ($dir/points.txt unless
# the script sets another).
points=
# Sets px, py to the point NAME of the headless picture tool's line "NAME X Y".
point() {
  set -- $(grep "^$1 " "${points:-$dir/points.txt}")
  [ $# -eq 3 ] || fail "the headless pictures give no point $1"
  px=$2
  py=$3
}
# Sets top to the panel's top row in the window, from the headless picture tool's line "panel TOP".
panel_top() {
  set -- $(grep '^panel ' "${points:-$dir/points.txt}")
  [ $# -eq 2 ] || fail "no top for the panel"
  top=$2
}
# Clicks the left button at the point NAME of window $window.
click_at() {
  point "$1"
  click_in "$window" "$px" "$py"
}
# Drags with the left button from point $1 to point $2 of window $window.
drag() {
  point "$1"
  point_to "$window" "$px" "$py"
  xdo mousedown 1
  point "$2"
  point_to "$window" "$px" "$py"
  xdo mouseup 1
}
# Waits (at most 30 s) for a shown window of the program $pid other than $window, the context menu
# just opened, and sets $menu to it; returns 1 when none shows.
context_menu() {
  menu=
  menu_tries=0
  while [ -z "$menu" ] && [ $menu_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$window" ] || menu=$w
    done
    menu_tries=$((menu_tries + 1))
    [ -n "$menu" ] || sleep 0.2
  done
  [ -n "$menu" ]
}
# Waits (at most 30 s) until the program $pid, sent a close request (or the command CAUSE, such as
# "File > Exit", when given), has ended, and fails the test unless it ended with status 0 (showing
# its errors, $dir/err.txt).
program_ends() {
  end_tries=0
  while kill -0 "$pid" 2>/dev/null; do
    end_tries=$((end_tries + 1))
    [ $end_tries -lt 300 ] || { cat "$dir/err.txt" >&2; fail "${1-the close request} does not end the program"; }
    sleep 0.1
  done
  wait "$pid"
  end_status=$?
  pid=
  [ "$end_status" -eq 0 ] || { cat "$dir/err.txt" >&2; fail "${1-the program} ended${1+ the program} with $end_status"; }
}
# Sends window $window a close request with the tool $close_request, then as program_ends.
close_window() {
  timeout 10 "$close_request" "$window" || fail "the close request cannot be sent"
  program_ends
}
# Sends the program $pid SIGTERM (a close request from the session), then as program_ends; WHAT
# ($1), when given, names the run in a failure.
term_program() {
  kill -TERM "$pid"
  program_ends "${1:+$1: }SIGTERM"
}
# Starts the program $program in the background with the arguments, its output in $dir/out.txt
# and its errors in $dir/err.txt, and sets $pid.
start_program() {
  env -u QUORBEL_HEADLESS "$program" "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
}
# Opens the Recorder by mouse (View > Show Recorderbox) and clicks its New File; sets $recorder and
# leaves $window at the main window.
recorder_with_a_new_file() {
  # View's row at 122: Show Recorderbox.
  view_box 122 Recorder
  recorder=$titled
  window=$main
  # New File (control 28) sits at (280, 117) of the box.
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$recorder")"
  click_in - $((X + 280)) $((Y + 117))
}
# Starts the program as start_program and waits as main_window for its main window ($main and
# $window).
start_main_window() {
  start_program "$@"
  find_window Quorbel
  main_window
}
# Runs COMMAND (a headless tool and its arguments) on the headless backend, at most SECONDS s,
# its output into the file OUTPUT and its errors into $dir/shot.err; with $headless_settings set,
# in that settings folder. Fails saying that WHAT failed, with the errors.
#   headless_run OUTPUT SECONDS WHAT COMMAND [ARGUMENT...]
headless_run() {
  run_output=$1
  run_seconds=$2
  run_what=$3
  shift 3
  env QUORBEL_SETTINGS_DIR="${headless_settings:-$QUORBEL_SETTINGS_DIR}" QUORBEL_HEADLESS=1 \
    timeout "$run_seconds" "$@" > "$run_output" 2> "$dir/shot.err" < /dev/null ||
    { cat "$dir/shot.err" >&2; fail "$run_what failed"; }
}
# The headless picture $dir/NAME.tga of the tool $shot (the picture first, the further arguments
# after it), at most 120 s; its output goes into $dir/NAME.txt.
#   headless_picture NAME [ARGUMENT...]
headless_picture() {
  picture_name=$1
  shift
  headless_run "$dir/$picture_name.txt" 120 "the headless picture $picture_name" "$shot" "$dir/$picture_name.tga" "$@"
}
# Writes the sample ensembles of the tool $make_ensembles into the folder $dir/files.
make_sample_files() {
  mkdir -p "$dir/files"
  "$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
}
# The points the form probe $probe aims at on its form FORM, as it prints them ("point NAME X Y"
# lines), into $dir/points.txt; each POINT:XVAR:YVAR given sets the variables XVAR and YVAR to
# the point's place.
#   probe_points FORM [POINT:XVAR:YVAR...]
probe_points() {
  QUORBEL_HEADLESS=1 timeout 120 "$probe" "$1" > /dev/null 2> "$dir/points.txt" < /dev/null ||
    fail "the headless probe failed to start"
  shift
  for probe_spec in "$@"; do
    probe_point "${probe_spec%%:*}"
    probe_vars=${probe_spec#*:}
    eval "${probe_vars%%:*}=\$px ${probe_vars#*:}=\$py"
  done
}
# The headless form probe $probe on its form FORM after the input $dir/input.txt: its pictures,
# and its notifications in $dir/headless.txt.
probe_input() {
  QUORBEL_HEADLESS=1 timeout 120 "$probe" "$1" --input "$dir/input.txt" > "$dir/headless.txt" 2> /dev/null ||
    fail "the headless probe failed"
}
# Starts the form probe $probe on its form FORM on the display, its notifications in
# $dir/real.txt, and waits for its window ($window).
start_probe() {
  env -u QUORBEL_HEADLESS "$probe" "$1" > "$dir/real.txt" 2> /dev/null &
  pid=$!
  find_window "Form probe"
}
# Drags with the left button from X1 Y1 to X2 Y2 of window WINDOW (of the screen when -).
#   drag_in WINDOW X1 Y1 X2 Y2
drag_in() {
  point_to "$1" "$2" "$3"
  xdo mousedown 1
  point_to "$1" "$4" "$5"
  xdo mouseup 1
}
# The start of a test that plays a sample ensemble on a private JACK server: skips the test
# (status 77) without jackd, writes the sample ensembles as make_sample_files, starts the server
# at 44100 Hz with periods of 512 frames and gives the headless pictures a settings folder as
# fresh as the program's ($dir/shot).
sample_ensembles_on_jack() {
  need_jack
  make_sample_files
  start_private_jack 44100 512
  mkdir -p "$dir/shot"
  headless_settings="$dir/shot"
}
# Sets px, py to the point NAME of a form probe's line "point NAME X Y" in $dir/points.txt.
probe_point() {
  set -- $(sed -n "s/^point $1 //p" "$dir/points.txt")
  [ $# -eq 2 ] || fail "the probe printed no point $1"
  px=$1 py=$2
}
# The window under the pointer.
pointed_window() {
  WINDOW=
  eval "$(timeout 10 xdotool getmouselocation --shell)"
  echo "$WINDOW"
}
# Whether the pointer is over another window than $1.
pointed_elsewhere() {
  [ "$(pointed_window)" != "$1" ]
}
# Waits (at most 30 s) for the program's message box: a shown window titled Quorbel narrower than
# WIDTH pixels (the main window $main when not given); sets $box. Fails, naming WHAT and showing
# the program's errors, when none shows or the program ends instead.
#   message_box WHAT [WIDTH]
message_box() {
  box=
  main_width=${2:-$(timeout 10 xdotool getwindowgeometry --shell "$main" | sed -n 's/^WIDTH=//p')}
  box_tries=0
  while [ $box_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" --name '^Quorbel$' 2>/dev/null); do
      width=$(timeout 10 xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
      [ -n "$width" ] && [ "$width" -lt "$main_width" ] && box=$w
    done
    [ -n "$box" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$dir/err.txt" >&2; fail "$1: the program ended instead of showing a message"; }
    box_tries=$((box_tries + 1))
    sleep 0.2
  done
  cat "$dir/err.txt" >&2
  fail "$1: no message box"
}
# File (the bar's first title) of the main window $window, then E&xit, the second item of its
# menu just below the bar (after Batch Processing..., rows of 16 pixels), clicked once the menu
# lies under the pointer; then as program_ends "File > Exit".
file_exit() {
  open_bar_menu 15
  point_to "$window" 15 47
  wait_for "the File menu under the pointer" pointed_elsewhere "$window"
  xdo click 1
  program_ends "File > Exit"
}
# Sets from and to to the pitches (Hz) at the start and the end of the recording $dir/out.wav, read
# by the tool $pitch.
recording_pitch() {
  "$pitch" "$dir/out.wav" 0.4 > "$dir/pitch.txt" || fail "the recording cannot be read"
  from=$(sed -n 's/^start //p' "$dir/pitch.txt")
  to=$(sed -n 's/^end //p' "$dir/pitch.txt")
}
# The frames recorded so far by a run with --record $dir/out.wav (the recording grows under its
# name, 16-bit stereo).
recorded() {
  recorded_size=$(stat -c %s "$dir/out.wav" 2> /dev/null)
  echo $(((${recorded_size:-44} - 44) / 4))
}
# Whether the recording holds $1 frames.
recorded_at_least() {
  [ "$(recorded)" -ge "$1" ]
}
# Waits (at most 30 s) until the recording has grown by $1 frames: the program has played that long.
recording_grown() {
  wait_for "the recording to grow by $1 frames (audio off?)" recorded_at_least $(($(recorded) + $1))
}
# Whether jackd and jack_wait are installed.
have_jack() {
  command -v jackd > /dev/null 2>&1 && command -v jack_wait > /dev/null 2>&1
}
# Skips the test (status 77) when jackd is not installed.
need_jack() {
  have_jack || {
    echo "$test_name: jackd is not installed; skipped"
    exit 77
  }
}
# Waits (at most 30 s) until the program's notifications ($dir/real.txt) equal the headless
# program's ($dir/headless.txt); fails the test showing both when they do not.
same_notifications() {
  same_tries=0
  until cmp -s "$dir/headless.txt" "$dir/real.txt"; do
    same_tries=$((same_tries + 1))
    if [ $same_tries -ge 150 ]; then
      echo "headless:" >&2; cat "$dir/headless.txt" >&2
      echo "on the display:" >&2; cat "$dir/real.txt" >&2
      fail "the notifications differ"
    fi
    sleep 0.2
  done
}
# The place of a command's item of the main window's menu bar, from the lines "COMMAND X Y" that
# the headless picture tools print, kept in the file $menu_items: sets tx to its title's centre in
# the bar and iy to the item's centre below the open menu's top-left corner.
item() {
  set -- $(grep "^$1 " "$menu_items")
  [ $# -eq 3 ] || fail "no menu item for command $1"
  tx=$2
  iy=$3
}
# Waits (at most 30 s) for a visible window of the program $pid other than its main window $main,
# the menu just opened; sets $menu to it and MX, MY to its top-left corner.
menu_opened() {
  menu_tries=0
  while [ $menu_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
      menu=$w
      MX=$X
      MY=$Y
      return 0
    done
    menu_tries=$((menu_tries + 1))
    sleep 0.2
  done
  return 1
}
# Opens the menu of the command's item from the bar of $main and puts the pointer on the item, 20
# pixels from the menu's left edge.
point_at_item() {
  item "$1"
  xdo windowfocus --sync "$main"
  click_in "$main" "$tx" 10
  menu_opened || fail "the menu of command $1 does not open"
  point_to - $((MX + 20)) $((MY + iy))
}
# Chooses the command's item from its menu of the bar.
choose() {
  point_at_item "$1"
  xdo click 1
}
# Starts a private JACK server (the dummy driver, no realtime) at RATE with PERIOD frames and
# exports JACK_DEFAULT_SERVER for the program. It runs under one of the slots the JACK tests
# share (a file lock each, so their number stays within the registry; the wait for a slot is at
# most 1 min) and is waited for at most 15 s. Holding the slot, no live test owns a server of its
# name: one still running was left by a test killed at its deadline, and is ended first (the
# server does not inherit the lock, so such a server never holds its slot); a server that has
# just ended can still refuse the name for a moment: a few tries.
start_private_jack() {
  slot=0
  slot_tries=0
  while :; do
    exec 9> "${TMPDIR:-/tmp}/quorbel-jack-test-slot-$slot.lock"
    flock -n 9 && break
    slot=$(( (slot + 1) % 4 ))
    if [ "$slot" -eq 0 ]; then
      slot_tries=$((slot_tries + 1))
      [ $slot_tries -lt 300 ] || fail "no free slot for a JACK server"
      sleep 0.2
    fi
  done
  JACK_DEFAULT_SERVER="qbtest-$(id -u)-$slot"
  export JACK_DEFAULT_SERVER
  stale_tries=0
  while pkill -KILL -f "jackd -n $JACK_DEFAULT_SERVER " && [ $stale_tries -lt 50 ]; do
    stale_tries=$((stale_tries + 1))
    sleep 0.1
  done
  jack_tries=0
  while :; do
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r "$1" -p "$2" > "$dir/jackd.txt" 2>&1 9>&- &
    jack_server=$!
    timeout 20 jack_wait -w -t 15 > /dev/null 2>&1 && return 0
    jack_tries=$((jack_tries + 1))
    if kill -0 "$jack_server" 2>/dev/null || [ $jack_tries -ge 5 ]; then
      cat "$dir/jackd.txt" >&2
      fail "the JACK server did not come up"
    fi
    sleep 0.5
  done
}
# Waits (at most 50 checks) until the screenshot of window $1 shows every caption of the forms $2
# whole, as the tool $caption_check finds them (its further arguments follow, such as --skip
# TEXT); shows the last check when it never does.
#   captions_read_whole WINDOW FORM[,FORM...] [--skip TEXT]...
captions_read_whole() {
  read_window=$1
  shift
  read_tries=0
  while [ $read_tries -lt 50 ]; do
    if timeout 5 xwd -id "$read_window" -silent > "$dir/captions.xwd" 2> "$dir/captions.txt" &&
       timeout 20 "$caption_check" "$dir/captions.xwd" "$@" > "$dir/captions.txt" 2>&1; then
      return 0
    fi
    read_tries=$((read_tries + 1))
    sleep 0.2
  done
  cat "$dir/captions.txt" >&2
  return 1
}
# Whether the screenshot of window $1 shows the text $2 whole in font 1 (the lists' font), as the
# tool $caption_check finds it.
text_shown() {
  timeout 5 xwd -id "$1" -silent > "$dir/text.xwd" 2> /dev/null || return 1
  "$caption_check" "$dir/text.xwd" --text 1 "$2" > /dev/null 2>&1
}
# Checks the vertical scroll bar of a list longer than its box in window WINDOW as a user sees it:
# the bar's column L T R B (12 pixels wide inside the list's border, from the pane's top to the
# track's bottom) holds more than 300 pixels of the bar's colour RRGGBB (its track's frame alone
# has more), the row text TEXT is not whole in the window, and after a click on the track 4
# pixels above its bottom, below the thumb, it shows whole (waited for at most 30 s). Uses the
# tools $count_pixels and $caption_check; a failure names WHAT, the list.
#   scroll_bar_pages WHAT WINDOW L T R B RRGGBB TEXT
scroll_bar_pages() {
  timeout 5 xwd -id "$2" -silent > "$dir/bar.xwd" 2> /dev/null || fail "no screenshot of $1"
  set -- "$@" $("$count_pixels" "$dir/bar.xwd" "$3" "$4" "$5" "$6" "$7")
  [ $# -eq 12 ] && [ "$9" -gt 300 ] || fail "$1 shows no scroll bar (${9-no} pixels of its colour $7)"
  if text_shown "$2" "$8"; then fail "$1 shows \"$8\" before it was scrolled"; fi
  click_in "$2" $((($3 + $5) / 2)) $(($6 - 4))
  wait_for "\"$8\" to show in $1 after a click on its scroll bar's track below the thumb" text_shown "$2" "$8"
}
# Checks the scroll bars of a list longer than its box whose rows fit beside the vertical bar, its
# rectangle L T R B in window WINDOW: no horizontal bar, that is no pixel of the bar's colour
# RRGGBB in the band of the bar's width (12) above the list's border of 3 along its bottom edge,
# from the border at its left to the vertical bar's space (15) at its right; and the vertical bar
# at its right edge, inside the border, over the pane's whole height, shown and paging the list to
# TEXT (scroll_bar_pages). A failure names WHAT, the list.
#   list_scroll_bars WHAT WINDOW L T R B RRGGBB TEXT
list_scroll_bars() {
  timeout 5 xwd -id "$2" -silent > "$dir/hbar.xwd" 2> /dev/null || fail "no screenshot of $1"
  set -- "$@" $("$count_pixels" "$dir/hbar.xwd" $(($3 + 3)) $(($6 - 15)) $(($5 - 18)) $(($6 - 3)) "$7")
  [ $# -eq 12 ] || fail "cannot count the pixels along the bottom edge of $1"
  [ "$9" -eq 0 ] || fail "$1 shows a horizontal scroll bar (${9} pixels of its colour $7 along its bottom edge)"
  scroll_bar_pages "$1" "$2" $(($5 - 15)) $(($4 + 3)) $(($5 - 3)) $(($6 - 3)) "$7" "$8"
}
# Moves the pointer to X Y of window W's client area, from the window's place on the screen as
# the server has it (xdotool counts a window manager's title bar in twice).
point_client() {
  info=$(timeout 10 xwininfo -id "$1") || fail "window $1 has gone"
  ax=$(echo "$info" | sed -n 's/^ *Absolute upper-left X: *\(-*[0-9]*\).*/\1/p')
  ay=$(echo "$info" | sed -n 's/^ *Absolute upper-left Y: *\(-*[0-9]*\).*/\1/p')
  point_to - $((ax + $2)) $((ay + $3))
}
click_client() {
  point_client "$@"
  xdo click 1
}
# Starts a window manager on the display, as a user's desktop has: twm, with fonts the virtual
# server has, windows placed where they ask to be (no placing by hand) and the input focus
# following the pointer; further lines of its settings may follow as arguments (such as AutoRaise,
# which raises a window the pointer enters, as a desktop raises the window clicked). Waits (at
# most 30 s) until it manages the screen (its own windows made); skips the test (status 77) when
# twm is not installed.
#   start_wm [SETTINGS_LINE...]
start_wm() {
  command -v twm > /dev/null 2>&1 || {
    echo "$test_name: twm is not installed; skipped"
    exit 77
  }
  cat > "$dir/twmrc" <<'END'
NoGrabServer
RandomPlacement
UsePPosition "on"
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
END
  for wm_line in "$@"; do
    echo "$wm_line" >> "$dir/twmrc"
  done
  twm -display "$DISPLAY" -f "$dir/twmrc" > "$dir/twm.txt" 2>&1 &
  wm=$!
  wm_tries=0
  until [ "$(timeout 10 xwininfo -root -children 2>/dev/null | sed -n 's/^ *\([0-9][0-9]*\) child.*/\1/p')" -gt 0 ] 2>/dev/null; do
    wm_tries=$((wm_tries + 1))
    kill -0 "$wm" 2>/dev/null && [ $wm_tries -lt 300 ] || { cat "$dir/twm.txt" >&2; fail "the window manager did not start"; }
    sleep 0.1
  done
}
# Sets OX, OY to the outer top-left corner on the screen of the window $1: of the frame a window
# manager put around it, or of the window itself. A window gone meanwhile fails the test, or
# returns 1 when $2 is "try".
outer_place() {
  outer=$1
  while :; do
    tree=$(timeout 10 xwininfo -tree -id "$outer" 2>/dev/null) || { [ "${2:-}" = try ] && return 1; fail "window $outer has gone"; }
    root_id=$(echo "$tree" | sed -n 's/^ *Root window id: \(0x[0-9a-f]*\).*/\1/p')
    parent_id=$(echo "$tree" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ "$parent_id" = "$root_id" ] && break
    outer=$parent_id
  done
  info=$(timeout 10 xwininfo -id "$outer" 2>/dev/null) || { [ "${2:-}" = try ] && return 1; fail "window $outer has gone"; }
  OX=$(echo "$info" | sed -n 's/^ *Relative upper-left X: *\(-*[0-9]*\).*/\1/p')
  OY=$(echo "$info" | sed -n 's/^ *Relative upper-left Y: *\(-*[0-9]*\).*/\1/p')
}
# Waits (at most 30 s) until the outer place of window $1 is $2,$3; fails saying where it is.
place_becomes() {
  place_tries=0
  while :; do
    outer_place "$1"
    [ "$OX,$OY" = "$2,$3" ] && return 0
    place_tries=$((place_tries + 1))
    [ $place_tries -lt 150 ] || fail "${4:-the window} is at $OX,$OY, not at $2,$3"
    sleep 0.2
  done
}
# A display test run with QUORBEL_TEST_WM=twm in its environment runs under the window manager.
if [ "${QUORBEL_TEST_WM:-}" = twm ]; then
  start_wm
fi
# Opens the bar's menu whose title lies at x = $1 of the main window $window with a click and
# waits (at most 30 s) until it shows: a shown window of the program $pid other than $window and
# $2 (when given). Sets $menu and its top-left corner MX, MY.
open_bar_menu() {
  click_in "$window" "$1" 10
  menu=
  bar_tries=0
  while [ $bar_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$window" ] && continue
      [ -n "${2-}" ] && [ "$w" = "$2" ] && continue
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
      menu=$w
      MX=$X
      MY=$Y
      return 0
    done
    bar_tries=$((bar_tries + 1))
    sleep 0.2
  done
  fail "the menu at $1 of the bar does not open"
}
# Waits (at most 30 s) for the shown window of the program $pid titled $1 and sets $titled to it.
window_titled() {
  titled=
  titled_tries=0
  while [ -z "$titled" ] && [ $titled_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(timeout 10 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && titled=$w
    done
    titled_tries=$((titled_tries + 1))
    [ -n "$titled" ] || sleep 0.2
  done
  [ -n "$titled" ] || fail "no window titled $1 shows"
}
# Chooses the item at row offset $1 (pixels from the menu's top) of the bar's View menu (View is
# the fifth title of the bar, 191 to 234) of the main window $window with the mouse, and waits as
# window_titled for the window titled $2 it shows; sets $titled.
view_box() {
  open_bar_menu 212
  click_in - $((MX + 20)) $((MY + $1))
  window_titled "$2"
}
# View > Show Properties with the mouse (View is the fifth title of the bar, 191 to 234; Show
# Properties the second item of its menu): sets $props to the properties window and X, Y,
# WIDTH, HEIGHT to its geometry.
show_properties() {
  view_box 42 Properties
  props=$titled
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$props")"
}
# Whether the program $pid shows a window other than $main and $1 (a submenu opened from the menu
# $1); sets $submenu to it.
submenu_shown() {
  submenu=
  for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$main" ] || [ "$w" = "$1" ] || submenu=$w
  done
  [ -n "$submenu" ]
}
# Chooses command $1 of a submenu of the bar of $main by mouse, from the line "sub COMMAND TITLE_X
# PARENT_Y ITEM_Y" of $menu_items (the headless picture tools print it): the bar's title clicked,
# the pointer on the submenu's item of the open menu until the submenu shows (moved by a pixel now
# and then, as a hand does, for a menu that opens its submenu on motion), then its item clicked;
# waits until the submenu has closed.
choose_from_submenu() {
  sub_command=$1
  set -- $(grep "^sub $1 " "$menu_items")
  [ $# -eq 5 ] || fail "no submenu item for command $sub_command"
  sub_title=$3 sub_parent=$4 sub_item=$5
  xdo windowfocus --sync "$main"
  click_in "$main" "$sub_title" 10
  menu_opened || fail "the menu holding the submenu of command $sub_command does not open"
  sub_menu=$menu
  sub_tries=0
  until submenu_shown "$sub_menu"; do
    [ $((sub_tries % 10)) -eq 0 ] && point_to - $((MX + 20 + sub_tries / 10 % 2)) $((MY + sub_parent))
    sub_tries=$((sub_tries + 1))
    [ $sub_tries -lt 150 ] || fail "waited 30 s for the submenu of command $sub_command to open"
    sleep 0.2
  done
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$submenu")"
  click_in - $((X + 20)) $((Y + sub_item))
  window_gone "$submenu" "the submenu of command $sub_command"
}
# Whether two screenshots of window $1 one after the other are alike (the window has settled);
# keeps the first as $dir/$2.xwd. Compared by the tool $compare.
shots_alike() {
  timeout 5 xwd -id "$1" -silent > "$dir/$2.xwd" 2> /dev/null &&
    timeout 5 xwd -id "$1" -silent > "$dir/alike.xwd" 2> /dev/null &&
    "$compare" "$dir/alike.xwd" "$dir/$2.xwd" > /dev/null 2>&1
}
# Waits (at most 30 s) until window $1 has settled and keeps its screenshot as $dir/$2.xwd.
#   window_settled WINDOW NAME
window_settled() {
  wait_for "window $1 to settle (two screenshots alike)" shots_alike "$1" "$2"
}
# Whether the screenshot of window $1 now differs from $dir/$2.xwd.
shot_differs() {
  timeout 5 xwd -id "$1" -silent > "$dir/differs.xwd" 2> /dev/null &&
    ! "$compare" "$dir/differs.xwd" "$dir/$2.xwd" > /dev/null 2>&1
}
# Waits until the program has its outputs on the JACK server, then records quorbel:out_1 and
# quorbel:out_2 into $dir/rec.wav with the JACK client $recorder (its PID in $rec, its lines in
# $dir/rec.txt); the recorder ends with the test.
record_program_on_jack() {
  wait_for "the program's outputs on the JACK server" program_ports_up
  "$recorder" "$dir/rec.wav" quorbel:out_1 quorbel:out_2 "$dir/stop" > "$dir/rec.txt" 2> "$dir/rec.err" &
  rec=$!
  trap 'kill "$rec" 2> /dev/null; cleanup' EXIT
}
program_ports_up() {
  timeout 10 jack_lsp 2> /dev/null | grep -qx 'quorbel:out_2'
}
# The frames the recorder has written so far.
rec_frames() {
  rec_size=$(stat -c %s "$dir/rec.wav" 2> /dev/null)
  echo $(((${rec_size:-44} - 44) / 4))
}
rec_holds() {
  [ "$(rec_frames)" -ge "$1" ]
}
# Waits until the recording has grown by $1 frames; sets $at to its length before.
rec_grown() {
  at=$(rec_frames)
  wait_for "the recording to grow by $1 frames" rec_holds $((at + $1))
}
# Ends the recording at 44100 Hz and then the program by a close request (so that it leaves the
# server as it should).
end_recording_and_program() {
  touch "$dir/stop"
  wait "$rec" || { cat "$dir/rec.err" >&2; fail "the recorder failed"; }
  rec=
  grep -qx 'rate 44100' "$dir/rec.txt" || fail "the recorder did not run at 44100: $(cat "$dir/rec.txt")"
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  close_window
}
# Waits (at most 30 s) for a shown window of the program titled $1 other than the main window
# and the windows in $2 (ids separated by blanks); sets $box to it and W, H to its size; $3 says
# what was expected in the failure.
box_of() {
  box=
  box_tries=0
  while [ $box_tries -lt 150 ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      case " $main ${2-} " in *" $w "*) continue ;; esac
      [ "$(timeout 10 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] || continue
      box=$w
      eval "$(timeout 10 xdotool getwindowgeometry --shell "$w")"
      W=$WIDTH
      H=$HEIGHT
      return 0
    done
    kill -0 "$pid" 2>/dev/null || fail "the program ended instead of showing a window titled $1 (${3-})"
    box_tries=$((box_tries + 1))
    sleep 0.2
  done
  fail "no window titled $1 (${3-})"
}
