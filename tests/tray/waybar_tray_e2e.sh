#!/bin/sh
# tray: one item shown by a real panel: waybar's tray under headless sway, with a session
# bus of its own (all three as nobody). The item registers with waybar's watcher, waybar
# draws its picture (a green and a red bar, read back with grim), and after waybar
# restarts the item registers again and is drawn again. Every wait is bounded.
#
#   waybar_tray_e2e.sh TRAY_DEMO
set -u
demo=$1
. "$(dirname "$0")/../lib/live_run.sh"
require_tools sway swaymsg waybar grim dbus-daemon setpriv python3

step='sway and the session bus'
start_sway 400x120
cp "$demo" "$work/tray_demo" && chmod 755 "$work/tray_demo" || fail "cannot copy the demo"
start_session_bus
export WAYLAND_DISPLAY=$sway_display DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/bus"
cat >"$work/waybar.json" <<'JSON'
{"layer": "top", "position": "top", "height": 34, "modules-right": ["tray"], "tray": {"icon-size": 22}}
JSON
chmod 644 "$work/waybar.json"
# A command prefix, not a function: a function started in the background is a shell of its
# own, and $! would name that shell rather than the program (killing it left waybar running).
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$work"

# How many pixels of the bar are the picture's green and red (within a little of them).
bars_shown() {
    grim -t ppm "$work/bar.ppm" 2>/dev/null || return 1
    PYTHONPATH="$(dirname "$0")/../lib" python3 - "$work/bar.ppm" <<'PY'
import sys
from ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
near = lambda p, q: all(abs(a - b) <= 24 for a, b in zip(p, q))
green = red = 0
for y in range(min(height, 34)):
    for x in range(width):
        p = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
        green += near(p, (0, 192, 0))
        red += near(p, (224, 0, 0))
sys.exit(0 if green >= 10 and red >= 5 else 1)
PY
}

step='waybar first, then the item'
$as_nobody waybar -c "$work/waybar.json" >"$work/waybar.out" 2>&1 &
waybar=$!
started="$started $waybar"
retry 200 grep -q "Bar configured" "$work/waybar.out" || fail "waybar shows no bar"
bars_shown && fail "the bar shows the picture before the item runs"
$as_nobody "$work/tray_demo" >"$work/demo.out" 2>"$work/demo.err" &
started="$started $!"
retry 200 grep -q registered "$work/demo.out" || fail "the item did not register with waybar's watcher"
retry 200 bars_shown || fail "waybar does not draw the item's picture"

step='waybar restarted'
kill "$waybar"
wait_end "$waybar" 100 || fail "waybar did not end"
$as_nobody waybar -c "$work/waybar.json" >"$work/waybar2.out" 2>&1 &
started="$started $!"
retry 200 sh -c "[ \$(grep -c registered '$work/demo.out') -ge 2 ]" || fail "the item did not register again"
retry 200 bars_shown || fail "the restarted waybar does not draw the item"
[ -s "$work/demo.err" ] && fail "the item said something on standard error"
echo "tray item in waybar: all checks passed"
