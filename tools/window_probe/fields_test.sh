#!/bin/sh
# Form 902 on a real display (run inside xvfb-run): xdotool clicks into the one-line text field,
# types "abc" and Return, drags the value field 10 pixels up and the fader's handle 20 pixels up.
# The notifications the probe prints must be those of the headless probe after the same input,
# and the window's screenshot then (no edit open) must equal its headless picture pixel for pixel.
#
#   fields_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
dir=$(mktemp -d)
pid=
stop_probe() {
  if [ -n "$pid" ]; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
  fi
}
cleanup() {
  stop_probe
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "fields test: $*" >&2
  exit 1
}
export QUORBEL_SETTINGS_DIR="$dir"
# Client coordinates: the one-line field, the value field, the fader's handle.
tx=160; ty=18
vx=40; vy=18
hx=66; hy=80

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $tx $ty
press $tx $ty
release $tx $ty
text abc
key Return
move $vx $vy
press $vx $vy
move $vx $((vy - 10))
release $vx $((vy - 10))
move $hx $hy
press $hx $hy
move $hx $((hy - 20))
release $hx $((hy - 20))
picture $dir/after.tga
END
QUORBEL_HEADLESS=1 timeout 20 "$probe" fields --input "$dir/input.txt" > "$dir/headless.txt" ||
  fail "the headless probe failed"
grep -q '^control 4 event 100001 value Nameabc$' "$dir/headless.txt" || fail "no commit of Nameabc headless"
grep -q '^control 4 event 100005 value Nameabc$' "$dir/headless.txt" || fail "the edit did not end headless"
grep -q '^control 1 event 100001 value 2$' "$dir/headless.txt" || fail "the value field did not go to 2 headless"
grep -q '^control 3 event 100001 ' "$dir/headless.txt" || fail "the fader did not move headless"

# Waits (at most 5 s) until the window's screenshot matches the picture.
matches() {
  tries=0
  while [ $tries -lt 25 ]; do
    if timeout 5 xwd -id "$window" -silent > "$dir/shot.xwd" 2>/dev/null &&
       "$compare" "$dir/shot.xwd" "$dir/$1.tga" > "$dir/compare.txt" 2>&1; then
      return 0
    fi
    tries=$((tries + 1))
    sleep 0.2
  done
  cat "$dir/compare.txt" >&2
  return 1
}
xdo() {
  timeout 10 xdotool "$@" || fail "xdotool $* failed"
}

env -u QUORBEL_HEADLESS "$probe" fields > "$dir/real.txt" &
pid=$!
window=$(timeout 20 xdotool search --sync --name "^Form probe\$" | head -n 1)
[ -n "$window" ] || fail "no window titled Form probe"
matches shown || fail "the shown window differs from the headless picture"
xdo windowfocus --sync "$window"
xdo mousemove --window "$window" $tx $ty
sleep 0.2
xdo click 1
xdo type --delay 50 abc
xdo key Return
xdo mousemove --window "$window" $vx $vy
sleep 0.2
xdo mousedown 1
xdo mousemove --window "$window" $vx $((vy - 10))
sleep 0.2
xdo mouseup 1
xdo mousemove --window "$window" $hx $hy
sleep 0.2
xdo mousedown 1
xdo mousemove --window "$window" $hx $((hy - 20))
sleep 0.2
xdo mouseup 1
matches after || fail "the window after the input differs from the headless picture"
# Every notification arrived by now: the window painted what they reported.
tries=0
until cmp -s "$dir/headless.txt" "$dir/real.txt"; do
  tries=$((tries + 1))
  if [ $tries -ge 25 ]; then
    echo "headless:" >&2; cat "$dir/headless.txt" >&2
    echo "on the display:" >&2; cat "$dir/real.txt" >&2
    fail "the notifications differ"
  fi
  sleep 0.2
done
stop_probe
echo "fields test: the notifications and the display match the headless probe"
