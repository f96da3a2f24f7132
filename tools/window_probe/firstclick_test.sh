#!/bin/sh
# The first click into a tool window acts (run on a virtual X server, screen 1024 x 800, under
# twm with the focus following the pointer). The program shows sampler.ens (made by the sample
# tool) with a MIDI file of no notes; the first Sampler ("Quality 0") is clicked on the panel and
# View > Map Editor opens its map; the editor is moved aside and its zone clicked. Then, after a
# click on the Sampler in the main window, one click on the editor's "Loop" switch turns it on:
# the editor shows otherwise than before the click. Without twm the test is skipped (status 77).
#
#   firstclick_test.sh QUORBEL MAKE_SAMPLE_ENSEMBLES PANEL_RUN_SHOT
set -u
program=$1
make_ensembles=$2
panel_shot=$3
test_name="first click test"
. "$(dirname "$0")/../xvfb_test_common.sh"
start_wm

mkdir "$dir/files" "$dir/shot"
"$make_ensembles" "$dir/files" > "$dir/make.txt" 2>&1 || { cat "$dir/make.txt" >&2; fail "the sample tool failed"; }
ensemble=$dir/files/sampler.ens
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 60 "$panel_shot" texts "$ensemble" --alsa null \
  > "$dir/views.txt" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless panel run failed"; }
set -- $(grep "^view [0-9]*:Quality_0 " "$dir/views.txt" | head -n 1)
[ $# -eq 6 ] || fail "the headless panel run shows no view Quality_0: $(cat "$dir/views.txt")"
vx=$((($3 + $5) / 2))
vy=$((($4 + $6) / 2))

start_program "$ensemble" --alsa null --midi "$dir/silent.mid"
find_window Quorbel
main_window
click_client "$main" "$vx" "$vy"
# View is the fifth title of the bar; Map Editor its row at 90.
click_client "$main" 212 10
menu_opened || fail "the View menu does not open"
click_in - $((MX + 20)) $((MY + 90))
window_titled "Sample Map Editor"
editor=$titled
xdo windowmove "$editor" 560 300
wait_for "the map editor to move aside" shown_at 560 300
editor_shot() { timeout 5 xwd -id "$editor" -silent > "$dir/$1.xwd" || fail "no screenshot of the map editor"; }
settled() {
  editor_shot before
  editor_shot again
  cmp -s "$dir/before.xwd" "$dir/again.xwd"
}

# The zone clicked makes its entry current (the sample page takes it). Then a click in the main
# window, and one on "Loop" (below the header and the matrix, 272 pixels down, at 6,4 to 76,22 of
# the sample page).
click_client "$editor" 20 70
double_click_gap
click_client "$main" "$vx" "$vy"
wait_for "the map editor to settle (two screenshots alike)" settled
click_client "$editor" 41 $((272 + 13))
changed() {
  editor_shot after
  ! cmp -s "$dir/before.xwd" "$dir/after.xwd"
}
wait_for "the first click on Loop after a click in the main window to show" changed
term_program
echo "$test_name: the first click into the map editor after one in the main window turns Loop on"
