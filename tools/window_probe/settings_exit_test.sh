#!/bin/sh
# The program writes its settings file once as it ends (run on a virtual X server, screen
# 1024 x 768), on the paced null device: ended by a close request of its main window, and
# ended by SIGTERM, each time with status 0 and the file replaced exactly once after the main
# window was up, that one write holding the window's place (emptied from the file meanwhile).
#
#   settings_exit_test.sh QUORBEL CLOSE_REQUEST FILE_REPLACEMENTS
set -u
program=$1
close_request=$2
file_replacements=$3
test_name="settings exit test"
. "$(dirname "$0")/../xvfb_test_common.sh"

settings_folder="$dir/user/Vellmark/Orvendel"
settings="$settings_folder/settings"
mkdir -p "$settings_folder"
printf '; Quorbel settings 1\n' > "$settings"

# The count of the running watch, stopped with the test.
watch=
stop_watch() {
  end_background "$watch"
  watch=
}
trap 'stop_watch; cleanup' EXIT

watching() {
  grep -qx watching "$dir/count.txt"
}
counted() {
  grep -q '^replacements ' "$dir/count.txt"
}

# Starts the program; once its main window is up, the settings file holds nothing (put in place
# as the program puts it) and its folder is watched.
start() {
  start_main_window --alsa null
  printf '; Quorbel settings 1\n' > "$settings.emptied"
  mv "$settings.emptied" "$settings"
  "$file_replacements" "$settings" > "$dir/count.txt" 2> "$dir/count.err" &
  watch=$!
  wait_for "the watch of the settings folder" watching
}
# After the program has ended: the file was replaced once, and that write kept the window's place.
written_once() {
  kill -TERM "$watch"
  wait "$watch" || { cat "$dir/count.err" >&2; fail "the count of replacements failed"; }
  watch=
  counted || fail "the count of replacements said nothing"
  replaced=$(sed -n 's/^replacements //p' "$dir/count.txt")
  [ "$replaced" = 1 ] || fail "$1 replaced the settings file $replaced times, not once"
  grep -q '^sz MainWindowPos=' "$settings" || fail "$1 did not keep the window's place: $(cat "$settings")"
}

# 1. A close request of the main window (a window manager's close button).
start
window=$main
close_window
written_once "the close request"

# 2. SIGTERM (the session ending the program).
start
term_program
written_once "SIGTERM"
echo "$test_name: a close request and SIGTERM each replace the settings file once"
