#!/bin/sh
# x11: takes the README's picture of the X11 view: vantlow on an Xvfb desktop of its own,
# metering a fixture machine whose load rises and falls, with the box a click on the CPU
# meter opens, saved as a PNG.
#
#   tests/x11/screenshot.sh VANTLOW OUT.png
set -u
vantlow=$1
out=$2
. "$(dirname "$0")/../lib/live_run.sh"

copy_vantlow
[ -f "$work/bin/vantlow-x11.so" ] || fail "no vantlow-x11.so beside $vantlow"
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

demo_machine
HOME=/home/demo VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >/dev/null 2>&1 &
pid=$!
started="$started $pid"
demo_load
window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vantlow$' | head -n 1)
[ -n "$window" ] || fail "no meter window"
xdotool mousemove 560 30
sleep 0.1
xdotool click 1
sleep 1
xwd -root -silent | convert xwd:- "$out" || fail "cannot write $out"
kill -TERM "$pid"
echo "wrote $out"
