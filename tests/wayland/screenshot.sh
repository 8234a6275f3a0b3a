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

demo_machine
HOME=/home/demo VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >"$work/vantlow.out" 2>&1 &
started="$started $!"
demo_load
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
