#!/bin/sh
# The form viewer's answers on the headless backend: a form that loads is shown and its picture
# written (status 0); a form or set that does not load, bad arguments and bad input lines end it
# with status 2 and a message.
#
#   errors_test.sh FORM_VIEWER
set -u
viewer=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export QUORBEL_SETTINGS_DIR="$dir"
export QUORBEL_HEADLESS=1
failed=0
# expect STATUS TEXT ARGS...: the viewer ends with STATUS and prints TEXT (empty: anything).
expect() {
  want=$1
  text=$2
  shift 2
  timeout 20 "$viewer" "$@" > "$dir/out.txt" 2>&1
  got=$?
  if [ $got -ne "$want" ] || { [ -n "$text" ] && ! grep -qF "$text" "$dir/out.txt"; }; then
    echo "form_viewer $*: status $got (want $want), said: $(cat "$dir/out.txt")" >&2
    failed=1
  fi
}
printf 'move 5 5\nclick 110 120\nwheel 110 120 -1\nkey Space\nkey Q\n' > "$dir/good.txt"
printf 'click 110\n' > "$dir/short.txt"
printf 'key NoSuchKey\n' > "$dir/key.txt"
expect 0 "" 900 --input "$dir/good.txt" --picture "$dir/good.tga"
[ -s "$dir/good.tga" ] || { echo "no picture written" >&2; failed=1; }
expect 0 "" 900 --dialog --input "$dir/good.txt"
expect 2 "no form 4242 in set 1" 4242
expect 2 "no form 900 in set 77" 900 --set 77
expect 2 "usage: form_viewer" 
expect 2 "usage: form_viewer" 900 --set
expect 2 "usage: form_viewer" 900 --frobnicate
expect 2 "short.txt:1: not an input line" 900 --input "$dir/short.txt"
expect 2 "key.txt:1: not an input line" 900 --input "$dir/key.txt"
expect 2 "cannot read" 900 --input "$dir/missing.txt"
expect 1 "cannot write" 900 --picture "$dir/no/such/folder/p.tga"
exit $failed
