#!/bin/sh
# The form viewer's answers on the headless backend: a form that loads is shown and its picture
# written (status 0), also scrolled or as pages; a form or set that does not load, bad sizes, bad
# lists of pages, other bad arguments and bad input lines end it with status 2 and a message.
#
#   errors_test.sh FORM_VIEWER
set -u
viewer=$1
test_name="errors test"
. "$(dirname "$0")/../xvfb_test_common.sh"
export QUORBEL_HEADLESS=1
failed=0
# expect STATUS TEXT ARGS...: the viewer ends with STATUS and prints TEXT (empty: anything).
expect() {
  want=$1
  text=$2
  shift 2
  timeout 20 "$viewer" "$@" > "$dir/out.txt" 2>&1
  got=$?
  if [ $got -ne "$want" ] || { [ -n "$text" ] && ! grep -qF -e "$text" "$dir/out.txt"; }; then
    echo "form_viewer $*: status $got (want $want), said: $(cat "$dir/out.txt")" >&2
    failed=1
  fi
}
printf 'move 5 5\nclick 110 120\nwheel 110 120 -1\nkey Space\nkey Q\nkey PageDown\nkey PageUp\n' > "$dir/good.txt"
printf 'click 110\n' > "$dir/short.txt"
printf 'key NoSuchKey\n' > "$dir/key.txt"
expect 0 "" 900 --input "$dir/good.txt" --picture "$dir/good.tga"
[ -s "$dir/good.tga" ] || { echo "no picture written" >&2; failed=1; }
expect 0 "" 900 --dialog --input "$dir/good.txt"
expect 0 "" 900 --size 200x120 --input "$dir/good.txt"
expect 0 "" 900,901 --input "$dir/good.txt"
expect 0 "" 900,901 --dialog --input "$dir/good.txt"
expect 2 "no form 4242 in set 1" 4242
expect 2 "no form 900 in set 77" 900 --set 77
expect 2 "usage: form_viewer" 
expect 2 "usage: form_viewer" 900 --set
expect 2 "usage: form_viewer" 900 --frobnicate
expect 2 "short.txt:1: not an input line" 900 --input "$dir/short.txt"
expect 2 "key.txt:1: not an input line" 900 --input "$dir/key.txt"
expect 2 "cannot read" 900 --input "$dir/missing.txt"
for size in 0x120 200x0 -5x120 200x-1 200 200x x120 200x120x5 20000x120 ""; do
  expect 2 "--size takes WIDTHxHEIGHT" 900 --size "$size"
done
expect 2 "usage: form_viewer" 900 --size
expect 2 "--size takes one form" 900,901 --size 200x120
expect 2 "form 900 is named twice" 900,901,900
expect 2 "at most 64 pages" "$(seq -s, 1 65)"
for ids in 900, ,900 900,,901 900,x; do
  expect 2 "usage: form_viewer" "$ids"
done
expect 2 "no form 4242 in set 1" 900,4242
expect 2 "no form 4242 in set 1" 4242 --size 200x120
expect 1 "cannot write" 900 --picture "$dir/no/such/folder/p.tga"
exit $failed
