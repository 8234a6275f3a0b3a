#!/bin/sh
# x11: takes the README's picture of the X11 view: vantlow on an Xvfb desktop of its own,
# metering this machine while a few bursts of work come and go, with the box a click on
# the CPU meter opens, saved as a PNG.
#
#   tests/x11/screenshot.sh VANTLOW OUT.png
set -u
vantlow=$1
out=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-shot-XXXXXX") || exit 1
started=""
cleanup() {
    for pid in $started; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin"
cp "$vantlow" "$work/bin/vantlow" || fail "cannot copy $vantlow"
printf '%s\r\n' TimerInterval=250 WindowWidth=120 WindowHeight=40 WindowLeftHorizontal=500 WindowTopHorizontal=10 |
    iconv -f UTF-8 -t UTF-16LE > "$work/bin/vantlow.ini"

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x360x24 3>"$work/display" >/dev/null 2>&1 &
started="$started $!"
n=0
until grep -q . "$work/display" 2>/dev/null; do
    n=$((n + 1)); [ "$n" -gt 100 ] && fail "Xvfb did not start"; sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
xsetroot -solid '#3b5b78'

# This machine's own figures, seen through /proc/self/root so that this copy does not
# close a vantlow the user runs (the single-instance scope follows the root folder).
VANTLOW_ROOT=/proc/self/root "$work/bin/vantlow" >/dev/null 2>&1 &
pid=$!
started="$started $pid"
for burst in 1 2 3 4; do
    sleep 1.5
    timeout "$burst" sh -c 'while :; do :; done' &
    timeout "$burst" sh -c 'while :; do :; done' &
    sleep "$burst"
done
sleep 2
window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vantlow$' | head -n 1)
[ -n "$window" ] || fail "no meter window"
xdotool mousemove 560 30
sleep 0.1
xdotool click 1
sleep 1
xwd -root -silent | convert xwd:- "$out" || fail "cannot write $out"
kill -TERM "$pid"
echo "wrote $out"
