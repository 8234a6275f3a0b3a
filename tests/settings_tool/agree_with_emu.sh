#!/bin/sh
# tests/settings_tool: what vantlow-settings check says of a file with out-of-range values
# agrees with what vantlow-emu then shows: every meter's place and size, upright and
# turned.
#
#   agree_with_emu.sh TOOL EMU ROOT
set -u
# Without --screen the check takes the screen vantlow would see: the handset's, here.
unset WAYLAND_DISPLAY DISPLAY VANTLOW_VIEW VANTLOW_SCREEN
tool=$1
emu=$2
root=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
"$tool" convert "$root/tests/settings_tool/cases/out-of-range.txt" settings.ini > /dev/null || exit 1

"$tool" check settings.ini > check.txt
[ $? -eq 1 ] || { echo "check should report changed values"; cat check.txt; exit 1; }
# "  CPU meter   440,160 40x480          600,-10 40x480 (partly off)": one line per meter
# and orientation, as TITLE ORIENTATION X,Y WxH.
awk '
    /^Where the meters stand/ { places = 1; next }
    places && $1 ~ /^(CPU|RAS|NDIS)$/ && $2 == "meter" && $3 != "no" {
        title = $1 == "CPU" ? "Vantlow" : "Vantlow_" $1
        print title, "upright", $3, $4
        n = 0
        for (i = 5; i <= NF; i++) if ($i ~ /^-?[0-9]+,-?[0-9]+$/) { print title, "turned", $i, $(i + 1); break }
    }' check.txt > from-check.txt

printf 'windows\nrotate 640x480\nwindows\n' > script.vts
"$emu" --ini settings.ini --script script.vts > emu.txt || { cat emu.txt; exit 1; }
awk '
    # Two listings of the same windows, each in z-order: the first half is upright.
    $1 == "window" { line[++n] = $0; title[n] = $3; at[n] = $4; size[n] = $5; class[n] = $2 }
    END {
        for (i = 1; i <= n; i++) if (class[i] == "\"Dialog\"") {
            t = title[i]; gsub(/"/, "", t)
            print t, (i <= n / 2 ? "upright" : "turned"), at[i], size[i]
        }
    }' emu.txt > from-emu.txt

sort from-check.txt > a.txt
sort from-emu.txt > b.txt
if [ ! -s a.txt ] || ! diff -u b.txt a.txt; then
    echo "vantlow-settings check and vantlow-emu disagree (left: emu, right: check)"
    cat check.txt
    exit 1
fi
# The sizes check reports as brought into range are the sizes the emulator shows.
grep -q 'WindowHeight=600 .*the CPU meter uses 480' check.txt || { echo "no clamp of WindowHeight reported"; exit 1; }
grep -q '^Vantlow upright 440,160 40x480$' from-emu.txt || { echo "unexpected CPU meter place"; cat from-emu.txt; exit 1; }
echo "check and emu agree on $(wc -l < a.txt) places"
