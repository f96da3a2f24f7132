# Shared by the tools' display tests (run inside xvfb-run) and their headless scripts; sourced
# with "$test_name" set (the prefix of every failure message):
#   . "$(dirname "$0")/../xvfb_test_common.sh"
# It makes the temporary folder $dir (also the settings folder), removed at exit together with
# the program started in the background whose id is in $pid.
dir=$(mktemp -d)
pid=
export QUORBEL_SETTINGS_DIR="$dir"

# The program on the display holds the test's output open: it never outlives the script.
stop_program() {
  if [ -n "$pid" ]; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
  fi
}
cleanup() {
  stop_program
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  exit 1
}
# Runs xdotool (at most 10 s); fails the test when it cannot.
xdo() {
  timeout 10 xdotool "$@" || fail "xdotool $* failed"
}
# Waits (at most 20 s) for the shown window titled TITLE and sets $window to it. A window made
# hidden and gone again before the program shows its own (the program may make one at start-up)
# is never taken; a search that such a window's going makes fail is tried again.
find_window() {
  window=
  find_tries=0
  while [ $find_tries -lt 100 ]; do
    window=$(timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    find_tries=$((find_tries + 1))
    sleep 0.2
  done
  fail "no window titled $1"
}
# Waits (at most 20 s) until the program $pid shows its main window alone: the start-up picture
# over it has gone (seen, or not shown within 1 s), so a window that opens next is not taken for it.
startup_done() {
  startup_tries=0
  startup_seen=
  while [ $startup_tries -lt 100 ]; do
    shown=$(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
    [ "$shown" -gt 1 ] && startup_seen=1
    [ "$shown" -le 1 ] && { [ -n "$startup_seen" ] || [ $startup_tries -ge 5 ]; } && return 0
    startup_tries=$((startup_tries + 1))
    sleep 0.2
  done
  fail "the start-up picture does not go away"
}
# Waits (at most 5 s) until the screenshot of window $2 ($window when not given) matches the picture
# $dir/$1.tga.
matches() {
  shot_tries=0
  while [ $shot_tries -lt 25 ]; do
    if timeout 5 xwd -id "${2-$window}" -silent > "$dir/shot.xwd" 2> "$dir/compare.txt" &&
       "$compare" "$dir/shot.xwd" "$dir/$1.tga" > "$dir/compare.txt" 2>&1; then
      return 0
    fi
    shot_tries=$((shot_tries + 1))
    sleep 0.2
  done
  cat "$dir/compare.txt" >&2
  return 1
}
# Waits (at most 5 s) until the program's notifications ($dir/real.txt) equal the headless
# program's ($dir/headless.txt); fails the test showing both when they do not.
same_notifications() {
  same_tries=0
  until cmp -s "$dir/headless.txt" "$dir/real.txt"; do
    same_tries=$((same_tries + 1))
    if [ $same_tries -ge 25 ]; then
      echo "headless:" >&2; cat "$dir/headless.txt" >&2
      echo "on the display:" >&2; cat "$dir/real.txt" >&2
      fail "the notifications differ"
    fi
    sleep 0.2
  done
}
