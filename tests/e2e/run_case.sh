#!/bin/sh
# e2e: runs one case and compares its transcript with CASE.expected.
#
#   run_case.sh EMU PROBE CASES_DIR CASE
#
# In a scratch folder it runs EMU with the arguments of CASE.args (if any) and the script
# CASE.vts; when CASE.args itself names --script, the script comes on standard input.
# CASE.ini, UTF-8 text with one setting a line, becomes the settings file (UTF-16LE with
# CR LF, as on the handset). A case of one of the shipped examples has CASE.from instead,
# naming the examples' folder (relative to CASES_DIR): its CASE.vts runs, with its
# CASE.ini used byte for byte, as a user would run them. The transcript is the standard output, "status N", every
# line of standard error prefixed "stderr: ", then png_probe's answer to each line of
# CASE.probe ("FILE POINTS..."; '#' lines are comments). With UPDATE_EXPECTED=1 the
# transcript replaces CASE.expected instead (check the diff before keeping it).
set -u
emu=$1
probe=$2
dir=$3
name=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

args=""
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
script=$dir/$name.vts
if [ -f "$dir/$name.from" ]; then
    examples=$dir/$(cat "$dir/$name.from")
    script=$examples/$name.vts
    args="$args --ini $examples/$name.ini"
elif [ -f "$dir/$name.ini" ]; then
    sed 's/$/\r/' "$dir/$name.ini" | iconv -f UTF-8 -t UTF-16LE > settings.ini || exit 1
    args="$args --ini settings.ini"
fi

case " $args " in
    *" --script "*)
        # shellcheck disable=SC2086
        "$emu" $args < "$script" > stdout 2> stderr ;;
    *)
        # shellcheck disable=SC2086
        "$emu" $args --script "$script" > stdout 2> stderr ;;
esac
status=$?

{
    cat stdout
    echo "status $status"
    sed 's/^/stderr: /' stderr
    if [ -f "$dir/$name.probe" ]; then
        grep -v '^#' "$dir/$name.probe" | while read -r line; do
            [ -n "$line" ] || continue
            # shellcheck disable=SC2086
            "$probe" $line 2>&1 || echo "png_probe failed: $line"
        done
    fi
} > transcript

if [ "${UPDATE_EXPECTED:-}" = 1 ]; then
    cp transcript "$dir/$name.expected"
    exit 0
fi
diff -u "$dir/$name.expected" transcript
