#!/bin/sh
# tests/settings_tool: vantlow-settings on bad input and its conversions: a folder, a
# missing, huge or binary file get a clear message and their exit status; convert never
# writes over its input (by any path) and round-trips every example without loss.
#
#   cli_faults.sh TOOL ROOT
set -u
tool=$1
root=$2
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# expect STATUS TEXT COMMAND...: the command ends with STATUS and says TEXT.
expect() {
    want=$1 text=$2
    shift 2
    "$@" > out.txt 2>&1
    got=$?
    if [ "$got" -ne "$want" ] || ! grep -qF -- "$text" out.txt; then
        echo "FAIL: $* -> status $got (want $want), output:"
        cat out.txt
        echo "(wanted: $text)"
        failures=$((failures + 1))
    fi
}

mkdir folder
truncate -s 3M huge.ini
head -c 5000 /dev/urandom > noise.bin
printf 'WindowLeft=300\n' > plain.txt

expect 2 "it is a folder" "$tool" check folder
expect 2 "No such file" "$tool" check missing.ini
expect 2 "3145728 bytes" "$tool" check huge.ini
expect 2 "not a regular file" "$tool" check /dev/zero
expect 1 "not text" "$tool" check noise.bin
expect 2 "bad --screen" "$tool" check plain.txt --screen 0x5
expect 2 "unknown command" "$tool" frobnicate

expect 2 "is the input file itself" "$tool" convert plain.txt plain.txt
expect 2 "is the input file itself" "$tool" convert plain.txt ./plain.txt
ln -s plain.txt link.txt
expect 2 "is the input file itself" "$tool" convert plain.txt link.txt
ln plain.txt hard.txt
expect 2 "is the input file itself" "$tool" convert hard.txt plain.txt
[ "$(cat plain.txt)" = "WindowLeft=300" ] || { echo "FAIL: the input changed"; failures=$((failures + 1)); }
expect 2 "it is not text" "$tool" convert noise.bin out.ini
[ ! -e out.ini ] || { echo "FAIL: convert wrote binary input"; failures=$((failures + 1)); }
expect 2 "it is a folder" "$tool" convert plain.txt folder
expect 2 "it is a folder" "$tool" convert folder out.ini

# Every example survives UTF-8 -> settings file -> UTF-8, and the settings file the
# program reads is the same after a second pass.
for example in "$root"/examples/*.txt "$root"/tests/settings_tool/cases/*.txt; do
    name=${example##*/}
    expect 0 "line(s) written as UTF-16LE" "$tool" convert "$example" "$name.ini"
    expect 0 "line(s) written as UTF-8" "$tool" convert --to-utf8 "$name.ini" "$name.back"
    cmp -s "$example" "$name.back" || { echo "FAIL: $name does not round-trip"; failures=$((failures + 1)); }
    expect 0 "line(s) written" "$tool" convert "$name.back" "$name.again.ini"
    cmp -s "$name.ini" "$name.again.ini" || { echo "FAIL: $name converts differently"; failures=$((failures + 1)); }
done
for settings in "$root"/examples/*.ini "$root"/tests/e2e/cases/*.ini; do
    name=${settings##*/}
    expect 0 "line(s) written" "$tool" convert --to-utf8 "$settings" "$name.txt"
    expect 0 "line(s) written" "$tool" convert "$name.txt" "$name.back"
done
cmp -s "$root/examples/three-meters.ini" three-meters.ini.back || { echo "FAIL: examples/three-meters.ini does not round-trip"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all faults handled"
exit "$failures"
