#!/bin/sh
# The form viewer's scrolled and stacked forms on the headless backend alone, compared picture
# with picture: a form larger than --size scrolls under a thumb drag and a wheel step and shows
# the visible size, a form that fits does not scroll, and Page Down and Page Up switch pages
# without going past either end.
#
#   headless_scroll_test.sh FORM_VIEWER
set -u
viewer=$1
test_name="headless scroll test"
. "$(dirname "$0")/../xvfb_test_common.sh"
export QUORBEL_HEADLESS=1
failed=0
complain() {
  echo "$*" >&2
  failed=1
}
# picture NAME INPUT ARGS...: the picture after the input lines (\n between them).
picture() {
  name=$1
  printf "$2" > "$dir/$name.txt"
  shift 2
  timeout 20 "$viewer" "$@" --input "$dir/$name.txt" --picture "$dir/$name.tga" ||
    complain "form_viewer $* failed on: $(cat "$dir/$name.txt")"
}
same() { cmp -s "$dir/$1.tga" "$dir/$2.tga" || complain "$1 and $2 differ: $3"; }
differ() { cmp -s "$dir/$1.tga" "$dir/$2.tga" && complain "$1 and $2 are the same: $3"; }
# The width and height of a picture's header.
size() { od -An -tu2 -j12 -N4 "$dir/$1.tga" | tr -s ' ' | sed 's/^ //'; }

picture shown '' 900 --size 200x120
picture dragged 'press 194 35\nmove 194 65\nrelease 194 65\n' 900 --size 200x120
picture wheeled 'wheel 100 60 -1\n' 900 --size 200x120
picture whole '' 900
[ "$(size shown)" = "200 120" ] || complain "the scrolled window is $(size shown), not 200 120"
differ shown dragged "the thumb drag scrolls nothing"
differ shown wheeled "the wheel step scrolls nothing"
differ dragged wheeled "the drag and the wheel step scroll alike"
picture fits '' 901 --size 200x120
picture fitswheeled 'wheel 60 40 -1\n' 901 --size 200x120
same fits fitswheeled "a form that fits scrolls"

picture first '' 900,901
picture second 'key PageDown\n' 900,901
picture past 'key PageDown\nkey PageDown\n' 900,901
picture back 'key PageDown\nkey PageUp\n' 900,901
picture before 'key PageUp\n' 900,901
same first whole "the first page is not form 900"
differ first second "Page Down shows no other page"
same second past "Page Down goes past the last page"
same first back "Page Up does not return to the first page"
same first before "Page Up goes before the first page"
exit $failed
