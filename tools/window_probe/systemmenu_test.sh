#!/bin/sh
# The main menu's System menu on a real display (run on a virtual X server, screen 1024 x 768), the
# program playing the demo ensemble on the file device: the menu opened with xdotool, the pointer
# on its audio item, equals the headless picture of the same menu saying "Stop &Audio"; the item
# chosen, the menu opened again equals the headless picture saying "Run &Audio". File > Exit then
# ends the program with 0 and the settings hold the main window's placement.
#
#   systemmenu_test.sh QUORBEL SYSTEM_MENU_SHOT COMPARE_SHOT
set -u
program=$1
shot=$2
compare=$3
test_name="system menu test"
. "$(dirname "$0")/../xvfb_test_common.sh"

# The headless pictures first, from a settings folder as fresh as the program's.
mkdir "$dir/shot"
QUORBEL_SETTINGS_DIR="$dir/shot" QUORBEL_HEADLESS=1 timeout 120 "$shot" "$dir/stop.tga" "$dir/run.tga" \
  --device File > "$dir/shot.out" 2> "$dir/shot.err" || { cat "$dir/shot.err" >&2; fail "the headless pictures failed"; }
menu_items="$dir/shot.out"
# The headless run itself says what the two pictures show.
expected=$(printf 'text 1200 Stop &Audio\naudio on\ntext 1200 Run &Audio\naudio off')
[ "$(grep -e '^text ' -e '^audio ' "$menu_items")" = "$expected" ] ||
  { cat "$menu_items" >&2; fail "the headless menu does not follow the audio state"; }

env -u QUORBEL_HEADLESS "$program" --device File > "$dir/out.txt" 2> "$dir/err.txt" &
pid=$!
find_window Quorbel
main=$window
startup_done

# Waits (at most 30 s) until the menu's window $menu is no longer shown.
menu_closed() {
  n=0
  while timeout 10 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$menu"; do
    n=$((n + 1))
    [ $n -lt 150 ] || fail "$1 does not close the System menu (waited 30 s)"
    sleep 0.2
  done
}

point_at_item 1200
matches stop "$menu" || fail "the System menu with audio running differs from its headless picture"
xdo click 1
menu_closed "Stop Audio"
point_at_item 1200
matches run "$menu" || fail "the System menu with audio stopped differs from its headless picture"
# Escape closes the menu (its window has the focus) before File > Exit is chosen.
xdo key Escape
menu_closed "Escape"
choose 30002
program_ends "File > Exit"
settings=$(find "$dir" -path "$dir/shot" -prune -o -name settings -type f -print | head -n 1)
[ -n "$settings" ] || fail "File > Exit left no settings file"
for key in 'sz MainWindowPos=' 'dword MainWindowShowMode=' 'sz MainWindowSize='; do
  grep -q "^$key" "$settings" || { cat "$settings" >&2; fail "no ${key%=} in the settings"; }
done
echo "system menu test: the System menu matches its headless pictures before and after Stop Audio; Exit ends with 0"
