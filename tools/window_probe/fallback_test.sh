#!/bin/sh
# A start whose stored device does not open, on a real display (run on a virtual X server, screen
# 1024 x 768): the settings name JACK and no JACK server runs. The window start opens the audio
# setup; when the user leaves it with Escape the program plays on the file device, and says so
# in a message box over the window ("Could not open JACK output device !"), which OK closes while
# the program goes on.
#
#   fallback_test.sh QUORBEL
set -u
program=$1
test_name="fallback test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# A server name no server has: the stored JACK device cannot open.
JACK_DEFAULT_SERVER="quorbel-no-server-$$"
export JACK_DEFAULT_SERVER
mkdir -p "$dir/user/Vellmark/Orvendel"
printf '; Quorbel settings 1\nsz XJ AudioDevice=JACK\n' > "$dir/user/Vellmark/Orvendel/settings"

env -u QUORBEL_HEADLESS "$program" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
# Waits (at most 30 s) for a shown window of the program titled $1 and sets $window to it.
titled() {
  window=
  titled_tries=0
  while [ -z "$window" ]; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$(timeout 10 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && window=$w
    done
    [ -n "$window" ] && return 0
    titled_tries=$((titled_tries + 1))
    [ $titled_tries -lt 150 ] || return 1
    sleep 0.2
  done
}
# Waits (at most 30 s) until window $1 has gone.
gone() {
  gone_tries=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1"; do
    gone_tries=$((gone_tries + 1))
    [ $gone_tries -lt 150 ] || return 1
    sleep 0.2
  done
}
titled "Audio Setup" || fail "the stored device that does not open brings no audio setup"
setup=$window
xdo windowfocus --sync "$setup"
xdo key Escape
gone "$setup" || fail "Escape does not close the audio setup"
titled Orvendel || fail "no message box says that the stored device did not open"
box=$window
grep -q "JACK: the device does not open; playing on File" "$dir/err.txt" ||
  fail "the message box is not the fall-back's: $(cat "$dir/err.txt")"
echo "$test_name: the fall-back to the file device shows a message box"
xdo windowfocus --sync "$box"
xdo key Return
gone "$box" || fail "OK does not close the message box"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the message box"
window=$main
kill -TERM "$pid"
program_ends "SIGTERM"
