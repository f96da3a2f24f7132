#!/bin/sh
# A Volume drag fades without a click (run on a virtual X server, screen 1024 x 768, with a
# private JACK server at 44100 Hz): the program plays the demo on JACK holding one note (A 440
# from a MIDI file), and a JACK client of the test records its two outputs. xdotool presses
# Volume's handle, drags it above the fader's top and holds it there for a second, then moves it
# below the fader's bottom in one motion and lets go. The envelope of the recording (the loudest
# sample of each 128 frames) may then fall by at most 0.002 of its level at the top per frame:
# the demo's smoothing lets the gain follow at most 20 per second (0.00045 per frame), where an
# unsmoothed gain drops in one frame. A second later the recording is silent (below 1 % of that
# level). Without jackd the test is skipped (status 77).
#
#   volumedrag_test.sh QUORBEL PANEL_RUN_SHOT JACK_RECORDER RECORDING_ENVELOPE CLOSE_REQUEST
set -u
program=$1
shot=$2
recorder=$3
envelope=$4
close_request=$5
test_name="volume drag test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
start_private_jack 44100 256

mkdir "$dir/shot"
headless_settings="$dir/shot"
headless_run "$dir/shot.out" 120 "the headless pictures" "$shot" pictures "$dir" --jack
points="$dir/shot.out"
# One note, A 440 at velocity 100, held for a minute (480 ticks a quarter at 120 per minute).
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\016\000\220\105\144\203\302\000\200\105\000\000\377\057\000' > "$dir/held.mid"

env -u QUORBEL_HEADLESS "$program" --jack --midi "$dir/held.mid" > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main_window
record_program_on_jack

# Volume at its top for a second, then below its bottom in one motion.
rec_grown 4410
point volume
point_to "$window" "$px" "$py"
xdo mousedown 1
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
point_to "$window" "$px" $((py - 400 > -Y ? py - 400 : -Y))
rec_grown 44100
drop_at=$(rec_frames)
point bottom
point_to "$window" "$px" "$py"
xdo mouseup 1
rec_grown 44100
end_recording_and_program

"$envelope" "$dir/rec.wav" "$drop_at" > "$dir/envelope.txt" || fail "the recording cannot be read"
level=$(sed -n 's/^level //p' "$dir/envelope.txt")
jump=$(sed -n 's/^jump //p' "$dir/envelope.txt")
end=$(sed -n 's/^end //p' "$dir/envelope.txt")
awk -v l="$level" 'BEGIN { exit !(l > -40) }' || fail "the held note at the top of Volume is at $level dB"
awk -v j="$jump" 'BEGIN { exit !(j <= 0.002) }' || fail "the envelope jumps by $jump of its level in a frame (at most 0.002)"
awk -v e="$end" 'BEGIN { exit !(e < 0.01) }' || fail "Volume at its bottom leaves $end of the level"
echo "$test_name: from $level dB the envelope falls by at most $jump of it a frame, to $end"
