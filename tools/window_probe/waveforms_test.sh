#!/bin/sh
# The waveform views in the program's window on a real display (run on a virtual X server, screen
# 1024 x 768) with a private JACK server: the program opens waveforms.ens (made by the sample
# tool: a sampler and a tapedeck holding a 2-second WAV file) and plays one note of
# one-note.mid on the sampler; its panel is locked and the tapedeck in Select mode. Once the
# panel stands still the window from the panel down equals the headless picture of
# waveforms_shot; xdotool drags the tapedeck's horizontal bar's right end 20 pixels left (the
# window then equals the zoomed picture), drags a selection over a quarter of the body and
# chooses "Cut Data" from the context menu: the window then equals the picture of the recording
# shorter by the selection. A close request (SIGTERM) ends the program with status 0. Without
# jackd the test is skipped (status 77).
#
#   waveforms_test.sh QUORBEL WAVEFORMS_SHOT COMPARE_SHOT MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
make_ensembles=$4
test_name="waveforms test"
. "$(dirname "$0")/../xvfb_test_common.sh"
sample_ensembles_on_jack
file="$dir/files/waveforms.ens"
midi="$dir/files/one-note.mid"
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir" "$file" --jack --midi "$midi"
panel_top
set -- $(grep '^frames ' "$dir/points.txt")
[ $# -eq 4 ] || fail "no lengths of the recording"
[ "$2" -eq 88200 ] && [ "$4" -gt 0 ] && [ "$3" -eq $(($2 - $4)) ] ||
  fail "headless, the cut does not shorten the recording by the selection: $(cat "$dir/points.txt")"

start_main_window --jack --midi "$midi" "$file"
point_to - 1010 760
# The panel's part of the window (the toolbox above it shows the live load, meter and MIDI lamp),
# waited for at most 30 s.
panel_matches first || { cat "$dir/err.txt" >&2; fail "the panel after the note differs from the headless picture"; }
drag end endto
panel_matches zoomed || fail "the tapedeck zoomed by its bar's end differs from the headless picture"
drag from to
xdo click 3
context_menu || fail "a right click on the tapedeck opens no menu"
point cut
click_in "$menu" "$px" "$py"
panel_matches cut || fail "the tapedeck after Cut Data differs from the headless picture"
term_program
echo "$test_name: the zoom and the cut match the headless pictures"
