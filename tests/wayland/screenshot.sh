#!/bin/sh
# wayland: takes the README's picture of the Wayland view: vantlow as a layer surface on a
# headless sway of its own (run as nobody when this runs as root), metering a fixture
# machine whose load rises and falls, with the box a click on the CPU meter opens, saved
# as a PNG with grim.
#
#   tests/wayland/screenshot.sh VANTLOW POINTER_CLIENT OUT.png
set -u
vantlow=$1
pointer_client=$2
out=$3
. "$(dirname "$0")/../lib/live_run.sh"

copy_vantlow
[ -f "$work/bin/vantlow-wayland.so" ] || fail "no vantlow-wayland.so beside $vantlow"
write_settings "$work/bin/vantlow.ini" TimerInterval=250 WindowWidth=120 WindowHeight=40 \
    WindowLeftHorizontal=500 WindowTopHorizontal=10

chmod 711 "$work"
runtime="$work/runtime"
mkdir -m 700 "$runtime"
as_user=""
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$runtime"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
cat >"$work/sway.config" <<CONFIG
xwayland disable
seat * hide_cursor 1
default_border pixel 1
default_floating_border pixel 1
output HEADLESS-1 mode 640x360 bg #3b5b78 solid_color
CONFIG
chmod 644 "$work/sway.config"
XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    $as_user sway -c "$work/sway.config" >"$work/sway.out" 2>&1 &
started="$started $!"
export XDG_RUNTIME_DIR="$runtime"
retry 100 sh -c "ls '$runtime' | grep -q '^wayland-[0-9]*\$'" || fail "sway did not start"
WAYLAND_DISPLAY=$(ls "$runtime" | grep '^wayland-[0-9]*$' | head -n 1)
export WAYLAND_DISPLAY
unset DISPLAY VANTLOW_VIEW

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
HOME=/home/demo VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >"$work/vantlow.out" 2>&1 &
started="$started $!"
# Load in percent for each quarter second (the clock runs at 100 ticks a second).
for load in 10 15 25 40 60 80 95 100 90 70 50 35 25 20 30 45 65 85 75 55 35 20 10 5 15 30 50 70 \
    85 95 80 60 40 30 20 15 25 45 70 90 100 95 75 50 30 20 15 10; do
    busy=$((busy + load * 25 / 100))
    idle=$((idle + (100 - load) * 25 / 100))
    write_stat
    sleep 0.25
done
mkfifo "$work/pointer.in"
"$pointer_client" <"$work/pointer.in" >"$work/pointer.out" 2>&1 &
started="$started $!"
exec 4>"$work/pointer.in"
retry 100 grep -q ready "$work/pointer.out" || fail "the pointer client did not start"
echo "move 560 30 640 360" >&4
echo click >&4
retry 50 sh -c "[ \$(grep -c ok '$work/pointer.out') -ge 2 ]" || fail "the pointer did not answer"
sleep 1
grim "$out" || fail "cannot write $out"
echo "wrote $out"
