#!/bin/sh
# A key of the sample-map editor's keyboard strip sounds (run on a virtual X server, screen
# 1024 x 768, with a private JACK server): the editor tool shows, on the display, the editor of
# the first Sampler of sampler.ens (made by the sample tool: a note's pitch and velocity play
# its three Samplers, whose sum is the instrument's output), its transport on a MIDI file of no
# notes, and records the program's output. The recording is silent until xdotool presses the
# strip's middle C (held for half a second); after the press it holds the sample's sound (its
# loudest 10 ms above -40 dB). Without jackd the test is skipped (status 77).
#
#   mapeditor_sound_test.sh MAP_EDITOR_SHOT MAKE_SAMPLE_ENSEMBLES RECORDING_LEVELS
set -u
shot=$1
make_ensembles=$2
levels=$3
test_name="map editor sound test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
mkdir "$dir/files"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
start_private_jack 44100 256
# A MIDI file of no notes, in place of the phrase the program plays without one.
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"

# The frames recorded so far (the recording grows under its name, 16-bit stereo).
recorded() {
  size=$(stat -c %s "$dir/out.wav" 2> /dev/null)
  echo $(((${size:-44} - 44) / 4))
}
# Waits (at most 30 s) until the recording has grown by $1 frames.
grown() {
  grown_from=$(recorded)
  grown_tries=0
  while [ $(($(recorded) - grown_from)) -lt "$1" ]; do
    grown_tries=$((grown_tries + 1))
    [ $grown_tries -lt 150 ] || fail "waited 30 s for the recording to grow by $1 frames"
    sleep 0.2
  done
}

env -u QUORBEL_HEADLESS "$shot" --show "$dir/done" --module "Quality 0" --jack --midi "$dir/silent.mid" --record "$dir/out.wav" "$dir/files/sampler.ens" \
  > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
window_titled "Sample Map Editor"
editor=$titled
set -- $(grep '^key ' "$dir/out.txt")
[ $# -eq 3 ] || fail "the editor tool gives no place for the strip's key"
kx=$2 ky=$3
grown 22050
pressed_at=$(recorded)
point_to "$editor" "$kx" "$ky"
xdo mousedown 1
# Held for half a second of the recording.
grown 22050
xdo mouseup 1
grown 44100
touch "$dir/done"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$dir/err.txt" >&2; fail "the editor tool ended with $status"; }
[ -f "$dir/out.wav" ] || fail "no recording: $(ls "$dir")"
"$levels" "$dir/out.wav" 0 "$pressed_at" > "$dir/levels.txt" || fail "the recording cannot be read"
before=$(sed -n 's/^between //p' "$dir/levels.txt")
after=$(sed -n 's/^after //p' "$dir/levels.txt")
awk -v b="$before" 'BEGIN { exit !(b < -60) }' || fail "the recording sounds before the key is pressed ($before dB)"
awk -v a="$after" 'BEGIN { exit !(a > -40) }' || fail "the strip's key plays nothing: the loudest 10 ms after the press is $after dB"
echo "$test_name: the strip's key sounds at $after dB, silence before it at $before dB"
