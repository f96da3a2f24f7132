#!/bin/sh
# The demo's panel as a musician first sees it, on a real display (a virtual X server): in a
# screenshot of the running program every label of the panel's views stands on the panel colour
# and every label and value text differs from what it is drawn over by at least 100 in luminance
# (0-255), and every label and value box lies inside its own column. Where the texts and boxes are comes
# from the headless window run of the same switches and settings. With the sample tool, the same
# holds for each named sample ensemble opened by the program.
#
#   readable_test.sh QUORBEL PANEL_RUN_SHOT CLOSE_REQUEST [MAKE_SAMPLE_ENSEMBLES ENSEMBLE...]
set -u
program=$1
shot=$2
close_request=$3
shift 3
make_ensembles=${1:-}
[ $# -gt 0 ] && shift
test_name="readable panel test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The panel of the program started with the arguments (none: the demo) reads; NAME names it.
#   panel_reads NAME [ARGUMENT...]
panel_reads() {
  reads_name=$1
  shift
  rm -rf "$dir/shot"
  mkdir "$dir/shot"
  QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" texts --device File "$@" > "$dir/texts.txt" 2> "$dir/texts.err" ||
    { cat "$dir/texts.err" >&2; fail "$reads_name: the headless run gives no panel texts"; }
  grep -q '^label ' "$dir/texts.txt" || { cat "$dir/texts.txt" >&2; fail "$reads_name: the headless run shows no label"; }

  env -u QUORBEL_HEADLESS "$program" --device File "$@" > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  startup_done
  # The pointer away from the panel: no hint covers a text.
  xdo mousemove 1010 760
  tries=0
  until timeout 5 xwd -id "$window" -silent > "$dir/screen.xwd" 2> /dev/null &&
        "$shot" readable "$dir/screen.xwd" "$dir/texts.txt" > "$dir/readable.txt" 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 150 ] || { cat "$dir/readable.txt" >&2; fail "$reads_name: after 30 s the panel's texts do not all read"; }
    sleep 0.2
  done
  close_window
  echo "$test_name: $reads_name: $(cat "$dir/readable.txt")"
}

panel_reads demo
grep -q '^label [0-9]*:Cutoff ' "$dir/texts.txt" || { cat "$dir/texts.txt" >&2; fail "the headless run shows no label of Cutoff"; }
if [ -n "$make_ensembles" ]; then
  make_sample_files
  for ensemble in "$@"; do
    panel_reads "$ensemble" "$dir/files/$ensemble"
  done
fi
