#!/bin/sh
# tests/settings_tool: vantlow-settings check on the example settings file (converted, and
# as the UTF-8 text it is written in), on one with every kind of skipped line, on one
# with out-of-range values, on the default screen (named first) and on another, and on
# files the program misreads; the whole transcript with exit statuses must equal
# check.expected. With UPDATE_EXPECTED=1 it replaces check.expected instead. Then each
# command the check suggests is run as a user would paste it, and must make the file it
# names one that the check passes.
#
#   check_transcripts.sh TOOL ROOT
set -u
# Without --screen the check takes the screen vantlow would see: the handset's, here.
unset WAYLAND_DISPLAY DISPLAY VANTLOW_VIEW VANTLOW_SCREEN
tool=$1
root=$2
here=$root/tests/settings_tool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$root/examples/vantlow.ini.txt" example.ini.txt
"$tool" convert example.ini.txt example.ini > /dev/null || exit 1
"$tool" convert "$here/cases/skipped-lines.txt" skipped-lines.ini > /dev/null || exit 1
"$tool" convert "$here/cases/out-of-range.txt" out-of-range.ini > /dev/null || exit 1

# 8-bit text, UTF-16BE, and UTF-16LE with a line ended by a lone CR; one of them with a
# name a shell must have quoted.
printf 'WindowLeft=300 ; caf\351\n' > ansi.ini
printf 'WindowLeft=300\nWindowTop=40\n' | iconv -f UTF-8 -t UTF-16BE > "it's utf16be.ini"
{ printf '\377\376'; printf 'WindowLeft=300\rWindowTop=40\r\n' | iconv -f UTF-8 -t UTF-16LE; } > lone-cr.ini

run() {
    echo "\$ vantlow-settings check $*"
    "$tool" check "$@"
    echo "status $?"
    echo
}
{
    run example.ini
    run example.ini.txt
    run skipped-lines.ini
    run out-of-range.ini
    run out-of-range.ini --screen 640x480
    run ansi.ini --screen 480x640
    run "it's utf16be.ini" --screen 480x640
    run lone-cr.ini --screen 480x640
} > transcript 2>&1

if [ "${UPDATE_EXPECTED:-}" = 1 ]; then
    cp transcript "$here/check.expected"
    exit 0
fi
diff -u "$here/check.expected" transcript || exit 1

# The suggestions, pasted into a shell with vantlow-settings on the PATH.
mkdir bin
ln -s "$tool" bin/vantlow-settings
failures=0
# suggested FILE: runs the command the check of FILE suggests; the check of $2 (by
# default FILE) then finds every line used as written and the settings of $3.
suggested() {
    command=$("$tool" check "$1" --screen 480x640 | sed -n 's/.*: \(vantlow-settings convert .*\)$/\1/p')
    if [ -z "$command" ]; then
        echo "FAIL: the check of $1 suggests no command"
        failures=$((failures + 1))
        return
    fi
    PATH="$work/bin:$PATH" sh -c "$command" > pasted 2>&1 || {
        echo "FAIL: '$command' fails:"
        cat pasted
        failures=$((failures + 1))
    }
    "$tool" check "${2:-$1}" --screen 480x640 > after
    status=$?
    if [ "$status" -ne 0 ] || ! grep -q "UTF-16LE text" after || ! grep -q "WindowLeft = 300$" after; then
        echo "FAIL: after '$command', check ${2:-$1} exits $status:"
        cat after
        failures=$((failures + 1))
    fi
}
suggested ansi.ini
suggested "it's utf16be.ini"
suggested lone-cr.ini
printf 'WindowLeft=300\n' > linux.ini
suggested linux.ini Vantlow.ini
[ "$failures" -eq 0 ] && echo "check transcripts as expected; the suggested commands work"
exit "$failures"
