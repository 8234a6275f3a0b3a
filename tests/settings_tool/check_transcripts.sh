#!/bin/sh
# tests/settings_tool: vantlow-settings check on the example settings file (converted, and
# as the UTF-8 text it is written in), on one with every kind of skipped line and on one
# with out-of-range values, on the default screen (named first) and on another; the whole
# transcript with exit statuses must equal check.expected. With UPDATE_EXPECTED=1 it
# replaces check.expected instead.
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
} > transcript 2>&1

if [ "${UPDATE_EXPECTED:-}" = 1 ]; then
    cp transcript "$here/check.expected"
    exit 0
fi
diff -u "$here/check.expected" transcript
