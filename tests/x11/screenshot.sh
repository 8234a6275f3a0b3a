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

# A machine of its own below a fixture root, its idle counter moved by a made-up load
# that rises and falls, so the picture shows a graph rather than this machine's moment.
mkdir -p "$work/root/proc" "$work/root/sys/class/net/lo/statistics" "$work/root/home/demo"
printf 'MemTotal: 4000000 kB\nMemAvailable: 2500000 kB\n' > "$work/root/proc/meminfo"
for f in ifindex:1 type:772 flags:0x9 operstate:unknown carrier:1; do
    echo "${f#*:}" > "$work/root/sys/class/net/lo/${f%%:*}"
done
busy=0
idle=0
write_stat() {
    printf 'cpu  %d 0 0 %d 0 0 0 0 0 0\ncpu0 %d 0 0 %d 0 0 0 0 0 0\n' "$busy" "$idle" "$busy" "$idle" \
        > "$work/root/proc/stat.new"
    mv "$work/root/proc/stat.new" "$work/root/proc/stat"
}
write_stat
HOME=/home/demo VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >/dev/null 2>&1 &
pid=$!
started="$started $pid"
# Load in percent for each quarter second (the clock runs at 100 ticks a second).
for load in 10 15 25 40 60 80 95 100 90 70 50 35 25 20 30 45 65 85 75 55 35 20 10 5 15 30 50 70 \
    85 95 80 60 40 30 20 15 25 45 70 90 100 95 75 50 30 20 15 10; do
    busy=$((busy + load * 25 / 100))
    idle=$((idle + (100 - load) * 25 / 100))
    write_stat
    sleep 0.25
done
window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vantlow$' | head -n 1)
[ -n "$window" ] || fail "no meter window"
xdotool mousemove 560 30
sleep 0.1
xdotool click 1
sleep 1
xwd -root -silent | convert xwd:- "$out" || fail "cannot write $out"
kill -TERM "$pid"
echo "wrote $out"
