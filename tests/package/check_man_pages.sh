#!/bin/sh
# package: each man page renders with man -l without a warning from man or groff and has
# the NAME line of its name, and vantlow.ini(5) describes every key the commented example
# sets.
#
#   check_man_pages.sh EXAMPLE PAGE...    (PAGE: NAME.SECTION, or NAME.SECTION.gz)
set -u
example=$1
shift
rendered=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-man-XXXXXX") || exit 1
trap 'rm -rf "$rendered"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

ini_page=""
for page in "$@"; do
    name=$(basename "${page%.gz}")
    text="$rendered/$name.txt"
    LC_ALL=C.UTF-8 MANWIDTH=80 MANROFFOPT=-ww man -l "$page" >"$text" 2>"$rendered/warnings" ||
        fail "man -l $page fails"
    [ ! -s "$rendered/warnings" ] || { cat "$rendered/warnings" >&2; fail "man -l $page warns"; }
    grep -q "^NAME" "$text" && grep -q "^ *${name%.*} - " "$text" || fail "$page has no NAME line for ${name%.*}"
    [ "$name" = vantlow.ini.5 ] && ini_page=$text
done
[ -n "$ini_page" ] || fail "no vantlow.ini.5 among the pages"
keys=$(sed -n 's/^\([A-Za-z_]*\)=.*/\1/p' "$example")
[ -n "$keys" ] || fail "no keys in $example"
for key in $keys; do
    grep -q "^ *$key=" "$ini_page" || fail "vantlow.ini(5) does not describe $key"
done
echo "man pages: $# render, vantlow.ini(5) describes $(echo "$keys" | wc -l) keys"
