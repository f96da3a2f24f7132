#!/bin/sh
# Damaged ensembles dropped on the main window on a real display (run on a virtual X server,
# screen 1024 x 768), as a file manager drops them: an empty file, a file cut at byte 8, the demo
# cut in half, the demo with the four bytes after its header inverted, a WAV file named as an
# ensemble. Each ends in the program's message box, whose screenshot equals the headless picture
# of the box with the text that names the file and the kind it should have been; a click on its
# OK closes it, the program goes on, and SIGTERM ends it with 0. A folder named as an ensemble is
# no ensemble: the window ignores it, as every drop of other things, and goes on.
#
#   damaged_drops_test.sh QUORBEL DIALOG_PROBE COMPARE_SHOT XDND_DROP
set -u
program=$1
probe=$2
compare=$3
xdnd_drop=$4
test_name="damaged drops test"
. "$(dirname "$0")/../xvfb_test_common.sh"

demo="$(dirname "$0")/../../resources/demo.ens"
size=$(wc -c < "$demo")
mkdir "$dir/files"
: > "$dir/files/empty.ens"
head -c 8 "$demo" > "$dir/files/cut8.ens"
head -c $((size / 2)) "$demo" > "$dir/files/half.ens"
# The bytes 5 to 8, after the five-byte header, with their bits inverted.
{
  head -c 5 "$demo"
  for byte in $(od -An -tu1 -j5 -N4 "$demo"); do
    # shellcheck disable=SC2059
    printf "\\$(printf %o $((byte ^ 255)))"
  done
  tail -c +10 "$demo"
} > "$dir/files/flipped.ens"
# A WAV file's header and one second of silence.
{ printf 'RIFF\044\254\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\000\254\000\000'
  head -c 44032 /dev/zero; } > "$dir/files/sound.ens"
mkdir "$dir/files/folder.ens"

# Waits (at most 30 s) for a shown window titled Quorbel of the program other than its main
# window; sets $box to it and W, H to its size.
message_box() {
  box_of Quorbel "" "$1: the message box"
}

for kind in empty cut8 half flipped sound folder; do
  file="$dir/files/$kind.ens"
  env -u QUORBEL_HEADLESS "$program" --alsa null > "$dir/out.txt" 2> "$dir/err.txt" &
  pid=$!
  find_window Quorbel
  main_window
  # The drop on the panel area, below the menu bar and the toolbox.
  point_to "$main" 300 300
  timeout 40 "$xdnd_drop" "$main" "$file" > "$dir/drop.txt" 2>&1 &
  dropper=$!
  if [ "$kind" = folder ]; then
    # A folder is no ensemble: the window ignores it as it ignores every drop of other things.
    # The File menu, opened after the drop has ended, shows that the program went on past it.
    wait "$dropper"
    window=$main
    open_bar_menu 15
    for w in $(timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$w" = "$main" ] || [ "$w" = "$menu" ] || fail "folder.ens: a window opened for the folder's drop"
    done
    xdo key Escape
    window_gone "$menu" "the File menu"
  else
    message_box "$kind.ens"
    text="Not a valid Ensemble file !
$file"
    QUORBEL_HEADLESS=1 timeout 120 "$probe" box 0 Quorbel "$text" "$dir/$kind.tga" > /dev/null 2>&1 ||
      fail "the headless picture of the box for $kind.ens could not be made"
    matches "$kind" "$box" || fail "$kind.ens: the box does not say that the file is not a valid ensemble"
    # OK, the one button: 75 x 22 pixels, centred in the row 12 pixels above the box's bottom.
    click_in "$box" $((W / 2)) $((H - 23))
    window_gone "$box" "$kind.ens: the message box"
    wait "$dropper" || fail "$kind.ens: the drop did not end: $(cat "$dir/drop.txt")"
  fi
  window_shown "$main" || fail "$kind.ens: the main window has gone"
  kill -TERM "$pid"
  program_ends "SIGTERM after $kind.ens"
done
echo "$test_name: every damaged ensemble dropped on the window was named in a message box and the program went on"
