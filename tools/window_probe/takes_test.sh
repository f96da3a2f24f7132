#!/bin/sh
# The Recorder and the Player as a musician uses them (run on a virtual X server, screen 1024 x
# 768, with a private JACK server; skipped with status 77 without jackd). The program runs from a
# folder of its own (a link to it), so that its folder, the default audio work folder, is the
# test's; the settings folder starts empty, and the transport plays a MIDI file of no notes.
# - A take: View > Show Recorderbox, Rec (the state line says it is armed), Pause (it waits for
#   the transport), Space in the main window (it records and LENGTH counts), a note held on the
#   computer keyboard, Stop. "untitled Audiofile.wav" appears in the program's folder, holds the
#   note (its loudest 10 ms above -30 dB) and lasts from Space to Stop.
# - A second take over it: Rec asks whether to overwrite the file; OK on the question arms the
#   Recorder, and the take (no note this time) replaces the first: the file is silent.
# - The Player in sampler.ens (no Audio In): its file menu lists the stored folder's one file,
#   chosen; Play says once that the Player is not heard; PLAYED moves, and the Player stops by
#   itself at the end of the 1 s file.
# - The Player in audio-in.ens (the sample tool's Audio In ensemble): the file is heard in the
#   run's recording (--record).
#
#   takes_test.sh QUORBEL DECK_BOX_SHOT COMPARE_SHOT RECORDING_LEVELS MAKE_SAMPLE_ENSEMBLES
set -u
program=$1
shot=$2
compare=$3
levels=$4
make_ensembles=$5
test_name="recorder and player takes test"
. "$(dirname "$0")/../xvfb_test_common.sh"
need_jack
make_sample_files
start_private_jack 44100 512
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\004\000\377\057\000' > "$dir/silent.mid"

# The program in a folder of the test's: a hard link where the file system allows one.
mkdir "$dir/bin"
ln "$program" "$dir/bin/quorbel" 2> /dev/null || cp "$program" "$dir/bin/quorbel" || fail "the program cannot be linked"
program=$dir/bin/quorbel
take="$dir/bin/untitled Audiofile.wav"

# The boxes' places, from a headless run with settings of its own.
mkdir "$dir/shot" "$dir/shotwork"
headless_settings="$dir/shot"
headless_run "$dir/points.txt" 120 "the headless pictures" "$shot" "$dir/recorder.tga" "$dir/player.tga" \
  "$dir/shotwork/" --alsa null
area() {
  set -- $(grep "^$1 " "$dir/points.txt")
  [ $# -eq 5 ] || fail "the headless pictures give no area $1"
  echo "$2 $3 $4 $5"
}
length_area=$(area length)
state_area=$(area state)
played_area=$(area player-played)

# Whether the area $2 of window $1 reads otherwise than in the screenshot $3.
differs() {
  timeout 5 xwd -id "$1" -silent > "$dir/now.xwd" 2> /dev/null || return 1
  # shellcheck disable=SC2086
  ! "$compare" "$dir/now.xwd" "$3" $2 > /dev/null 2>&1
}
# Whether the area $2 of window $1 reads as in the screenshot $3.
same() {
  timeout 5 xwd -id "$1" -silent > "$dir/now.xwd" 2> /dev/null || return 1
  # shellcheck disable=SC2086
  "$compare" "$dir/now.xwd" "$3" $2 > /dev/null 2>&1
}
# A screenshot of window $1 into $dir/$2.xwd.
keep() {
  timeout 5 xwd -id "$1" -silent > "$dir/$2.xwd" || fail "no screenshot of window $1"
}
# Clicks the switch NAME of the Recorder.
press() {
  window=$recorder
  click_at "$1"
}
# Clicks the OK button of the message box $box with two buttons (75 pixels wide, 10 apart,
# centred in the row 12 pixels above the box's bottom), or of one button with "single".
click_ok() {
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$box")"
  if [ "${1:-}" = single ]; then
    click_in "$box" $((WIDTH / 2)) $((HEIGHT - 23))
  else
    click_in "$box" $((WIDTH / 2 - 43)) $((HEIGHT - 23))
  fi
  window_gone "$box" "the message box"
}
# The seconds since the epoch, with fractions.
now() {
  date +%s.%N
}
# Records a take: Rec (answering the overwrite question with OK when $1 is "over"), Pause,
# Space; with $2 "note", the key z held while LENGTH moves on twice; Stop. Sets $took to the
# seconds from Space to Stop and $held to the seconds the note was held.
record_take() {
  keep "$recorder" stopped
  press record
  if [ "$1" = over ]; then
    message_box "the overwrite question"
    click_ok
  fi
  wait_for "the state line to say that the Recorder is armed" differs "$recorder" "$state_area" "$dir/stopped.xwd"
  keep "$recorder" armed
  press pause
  wait_for "the state line to say that the Recorder waits for the transport" \
    differs "$recorder" "$state_area" "$dir/armed.xwd"
  same "$recorder" "$length_area" "$dir/armed.xwd" || fail "LENGTH counts before the transport starts"
  keep "$recorder" waiting
  xdo windowfocus --sync "$main"
  started=$(now)
  xdo key space
  wait_for "LENGTH to count once the transport starts" differs "$recorder" "$length_area" "$dir/waiting.xwd"
  differs "$recorder" "$state_area" "$dir/waiting.xwd" || fail "the state line does not say that the Recorder records"
  held=0
  if [ "$2" = note ]; then
    xdo windowfocus --sync "$main"
    pressed=$(now)
    xdo keydown z
    for step in 1 2; do
      keep "$recorder" counting
      wait_for "LENGTH to count on while the note is held ($step)" differs "$recorder" "$length_area" "$dir/counting.xwd"
    done
    xdo keyup z
    held=$(echo "$(now) $pressed" | awk '{ print $1 - $2 }')
  fi
  keep "$recorder" counting
  wait_for "LENGTH to count on after the note" differs "$recorder" "$length_area" "$dir/counting.xwd"
  press stop
  took=$(echo "$(now) $started" | awk '{ print $1 - $2 }')
  wait_for "the state line to say that the Recorder has stopped" same "$recorder" "$state_area" "$dir/stopped.xwd"
}
# Sets $frames, $loudest to the take's frames and its loudest 10 ms (dB).
read_take() {
  "$levels" "$take" 0 0 > "$dir/levels.txt" || fail "the take cannot be read: $(ls -l "$dir/bin")"
  frames=$(sed -n 's/^frames //p' "$dir/levels.txt")
  loudest=$(sed -n 's/^after //p' "$dir/levels.txt")
}

# Hides the box $1 with its item of the View menu, at row offset $2.
hide_box() {
  window=$main
  open_bar_menu 212 "$1"
  click_in - $((MX + 20)) $((MY + $2))
  wait_for "the box to hide" window_hidden "$1"
}

# The first take, on the default folder of a first start.
start_main_window --jack --midi "$dir/silent.mid"
view_box 122 Recorder
recorder=$titled
record_take new note
read_take
awk -v l="$loudest" 'BEGIN { exit !(l > -30) }' || fail "the take does not hold the note: its loudest 10 ms is $loudest dB"
# As long as the take: no longer than from Space to Stop, and longer than the note held in it.
awk -v f="$frames" -v t="$took" -v h="$held" 'BEGIN { s = f / 44100; exit !(s <= t + 0.5 && s >= h / 2) }' ||
  fail "the take lasts $frames frames; it went on for $took s and the note was held for $held s"
first_frames=$frames
first_loudest=$loudest

# The second take over the first: OK on the question records, and the file holds the new take.
record_take over silent
read_take
[ "$frames" != "$first_frames" ] || fail "the file still holds the first take ($frames frames)"
awk -v l="$loudest" 'BEGIN { exit !(l < -60) }' || fail "the file does not hold the second, silent take: $loudest dB"
# The box hidden again (its View item), so that the next starts do not show it.
hide_box "$recorder" 122
term_program "the two takes"

# The Player in an ensemble without Audio In plays its 1 s file to the end.
mkdir "$dir/play"
cp "$dir/files/ramp.wav" "$dir/play/ramp.wav"
settings="$dir/user/Vellmark/Orvendel/settings"
mkdir -p "$(dirname "$settings")"
[ -s "$settings" ] || echo '; Quorbel settings 1' > "$settings"
grep -v '^sz PlayDeckDirectory=' "$settings" > "$settings.new"
printf 'sz PlayDeckDirectory=%s\n' "$dir/play/" >> "$settings.new"
mv "$settings.new" "$settings" || fail "the settings cannot be written"
# Opens the Player's box of the program just started and chooses the one file of its menu.
open_player() {
  view_box 106 Player
  player=$titled
  window=$player
  # The menu opens in the box, its first item over the button.
  matches player "$player" || fail "the Player's box does not show as its headless picture"
  cp "$dir/shot.xwd" "$dir/closed.xwd"
  point player-menu
  button="$((px - 100)) $((py - 8)) $((px + 100)) $((py + 8))"
  click_in "$player" "$px" "$py"
  wait_for "the Player's file menu to open" differs "$player" "$button" "$dir/closed.xwd"
  keep "$player" open
  click_in "$player" $((px - 60)) "$py"
  wait_for "the Player's file menu to close" differs "$player" "$button" "$dir/open.xwd"
  differs "$player" "$button" "$dir/closed.xwd" || fail "the Player's button does not show the chosen file"
  keep "$player" chosen
}
# Play, then PLAYED moves and the box comes back to its look before Play: stopped at the start.
play_to_end() {
  window=$player
  click_at player-play
  if [ "${1:-}" = unheard ]; then
    message_box "the Player in an ensemble without Audio In"
    click_ok single
  fi
  wait_for "PLAYED to move" differs "$player" "$played_area" "$dir/chosen.xwd"
  wait_for "the Player to stop by itself at the end of its file" same "$player" "0 0 100000 100000" "$dir/chosen.xwd"
}
start_main_window --jack --midi "$dir/silent.mid" "$dir/files/sampler.ens"
open_player
play_to_end unheard
hide_box "$player" 106
term_program "the Player in sampler.ens"

# The Player in the Audio In ensemble is heard in the recording.
start_main_window --jack --midi "$dir/silent.mid" --record "$dir/heard.wav" "$dir/files/audio-in.ens"
open_player
play_to_end
term_program "the Player in audio-in.ens"
"$levels" "$dir/heard.wav" 0 0 > "$dir/levels.txt" || fail "the recording cannot be read"
heard=$(sed -n 's/^after //p' "$dir/levels.txt")
awk -v l="$heard" 'BEGIN { exit !(l > -30) }' || fail "the Player is not heard in audio-in.ens: $heard dB"
echo "$test_name: the takes land in the program's folder (the note at $first_loudest dB), OK on the question records, and the Player plays to its end in both ensembles ($heard dB heard)"
