#!/bin/sh
# Menus on a real display (run on a virtual X server): form 904's button menu, a context menu with a
# submenu and the window's menu bar, opened and chosen with xdotool. The open menus' windows must
# equal the headless probe's pictures after the same input pixel for pixel, and the probe must
# print the same notifications and commands: "Low" chosen (index 2, caption Low), Alpha (511)
# from the submenu and New (301) from the bar's first menu.
#
#   menus_test.sh FORM_PROBE COMPARE_SHOT
set -u
probe=$1
compare=$2
test_name="menus test"
. "$(dirname "$0")/../xvfb_test_common.sh"
# Surface coordinates of the probe's window (the bar's band is the top 20 rows): the button, its
# item Low, a point of the form for the context menu, the bar's first title. Points in the menus'
# windows: the context menu's More, the submenu's Alpha, the bar menu's New.
bx=60; by=34
lx=25; ly=73
cx=150; cy=100
fx=20; fy=10
mx=20; my=40
ax=20; ay=8
nx=20; ny=8

cat > "$dir/input.txt" <<END
picture $dir/shown.tga
move $bx $by
press $bx $by
release $bx $by
move $lx $ly
picture $dir/button.tga
press $lx $ly
release $lx $ly
move $cx $cy
rpress $cx $cy
rrelease $cx $cy
move $mx $my @0
move $ax $ay @1
picture $dir/submenu.tga @1
press $ax $ay @1
release $ax $ay @1
move $fx $fy
press $fx $fy
release $fx $fy
move $nx $ny @0
picture $dir/barmenu.tga @0
press $nx $ny @0
release $nx $ny @0
END
QUORBEL_HEADLESS=1 timeout 120 "$probe" menus --input "$dir/input.txt" > "$dir/headless.txt" 2> /dev/null ||
  fail "the headless probe failed"
for line in 'control 20 event 100001 value Off index 2' 'caption Low' 'command 511' 'command 301'; do
  grep -qx "$line" "$dir/headless.txt" || fail "headless, no line: $line"
done

# Waits (at most 30 s) for the probe's Nth report of a menu window opening (of level L), and sets
# menux and menuy to its screen position.
#   menu_at N L
menu_at() {
  tries=0
  while [ $tries -lt 150 ]; do
    report=$(grep "^menu [0-9]* at " "$dir/real.err" | sed -n "$1p")
    if [ -n "$report" ]; then
      [ "$(echo "$report" | cut -d' ' -f2)" = "$2" ] || fail "report $1 is not of level $2: $report"
      set -- $report
      menux=$4
      menuy=$5
      # The report comes as the program opens the window: the pointer goes there once it shows.
      wait_for "the menu window of level $2 to show at $menux,$menuy" shown_at "$menux" "$menuy"
      return 0
    fi
    tries=$((tries + 1))
    sleep 0.2
  done
  cat "$dir/real.err" "$dir/real.txt" >&2
  fail "no menu window of level $2 opened (report $1)"
}
# The window under the pointer.
pointed() {
  WINDOW=
  eval "$(timeout 10 xdotool getmouselocation --shell)"
  echo "$WINDOW"
}

env -u QUORBEL_HEADLESS "$probe" menus > "$dir/real.txt" 2> "$dir/real.err" &
pid=$!
find_window "Form probe"
matches shown "$window" || fail "the shown window differs from the headless picture"

# The button's menu, the pointer on Low; then Low chosen.
click_in "$window" $bx $by
point_to "$window" $lx $ly
matches button "$window" || fail "the button's open menu differs from the headless picture"
xdo click 1

# The context menu, its submenu open with the pointer on Alpha; then Alpha chosen.
click_in "$window" $cx $cy 3
menu_at 1 0
point_to - $((menux + mx)) $((menuy + my))
menu_at 2 1
point_to - $((menux + ax)) $((menuy + ay))
matches submenu "$(pointed)" || fail "the submenu differs from the headless picture"
xdo click 1

# The bar's first menu, the pointer on New; then New chosen. The closed menus' window had the
# focus: it goes back to the main window (as a window manager would give it on the click) right
# before the click, which must not lose the click.
point_to "$window" $fx $fy
xdo windowfocus --sync "$window"
xdo click 1
menu_at 3 0
point_to - $((menux + nx)) $((menuy + ny))
# (The main window is not compared: xwd shows the menu's window over it.)
matches barmenu "$(pointed)" || fail "the bar's menu differs from the headless picture"
xdo click 1

same_notifications
stop_program
echo "menus test: the menus and the notifications match the headless probe"
