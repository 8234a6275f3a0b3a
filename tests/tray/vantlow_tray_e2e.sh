#!/bin/sh
# tray: the real vantlow in the tray view, shown by a real panel: waybar's tray under
# headless sway, with a session bus of its own and a notification server stand-in
# (python3-dbusmock's template), all as nobody, on a fixture machine. With waybar the
# default view is the tray: the CPU meter's icon is drawn at the item's size in the program's colours
# (read back with grim); a click through a virtual pointer opens its box as a
# notification, whose action answers it; a restarted waybar shows the icon again. Without
# a notification server a box opens as a window of the Wayland view, alone on the screen,
# and a key answers it there: a second start's exit box, answered so, closes the running
# copy; without WAYLAND_DISPLAY the same in the X11 view of an Xvfb. Without a windowed
# view (no WAYLAND_DISPLAY, no DISPLAY) a box is answered with its default, said once;
# the menu's Exit, as a panel sends it, ends the program. Without a watcher
# VANTLOW_VIEW=tray is refused and the default falls back to Wayland in one line; a panel
# that starts afterwards gets the icon. Every wait is bounded.
#
#   vantlow_tray_e2e.sh VANTLOW POINTER_CLIENT
set -u
vantlow=$1
pointer_client=$2
. "$(dirname "$0")/../lib/live_run.sh"
require_tools sway swaymsg waybar grim wtype Xvfb xdotool dbus-daemon setpriv gdbus /usr/bin/python3

step='sway, the session bus and the notification server'
start_sway 400x120
copy_single_meter_vantlow
start_session_bus
export WAYLAND_DISPLAY=$sway_display DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/bus"
unset VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_SNAPSHOT DISPLAY
# A command as nobody; started in the background as "$nobody command &", so that $! is its
# own process id (a function would put a subshell between).
nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$work VANTLOW_ROOT=$work/root"
as_nobody() { $nobody "$@"; }
$nobody env PYTHONUNBUFFERED=1 /usr/bin/python3 -m dbusmock --template notification_daemon >"$work/notify.out" 2>&1 &
notifier=$!
started="$started $notifier"
owner_of() {
    as_nobody gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
retry 100 owner_of org.freedesktop.Notifications || fail "the notification server did not start"
cat >"$work/waybar.json" <<'JSON'
{"layer": "top", "position": "top", "height": 34, "modules-right": ["tray"], "tray": {"icon-size": 22}}
JSON
chmod 644 "$work/waybar.json"

# The box around the pixels of the meter's background colour in the bar's right half,
# where the tray is, "X Y W H"; fails while there are none.
icon_box() {
    grim -t ppm "$work/bar.ppm" 2>/dev/null || return 1
    PYTHONPATH="$(dirname "$0")/../lib" /usr/bin/python3 - "$work/bar.ppm" <<'PY'
import sys
from ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
xs, ys = [], []
for y in range(min(height, 34)):
    for x in range(width // 2, width):
        if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] == bytes((0x99, 0x33, 0x66)):
            xs.append(x); ys.append(y)
if len(xs) < 100: sys.exit(1)
print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
PY
}
icon_shown() { icon_box >"$work/box.txt"; }
icon_gone() { ! icon_box >/dev/null; }
# The windows of vantlow in sway's tree (its boxes in the Wayland view).
windows() { swaymsg -t get_tree | grep -c '"app_id": "vantlow"'; }
one_window() { [ "$(windows)" -eq 1 ]; }
no_window() { [ "$(windows)" -eq 0 ]; }
# Pixels of the meter's colour below the bar: a meter's window on the screen.
meter_pixels_below_bar() {
    grim -t ppm "$work/screen.ppm" || return 1
    PYTHONPATH="$(dirname "$0")/../lib" /usr/bin/python3 - "$work/screen.ppm" <<'PY'
import sys
from ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
colour = bytes((0x99, 0x33, 0x66))
print(sum(1 for i in range(34 * width * 3, len(pixels), 3) if pixels[i:i + 3] == colour))
PY
}

step='waybar, then vantlow in the tray'
$nobody waybar -c "$work/waybar.json" >"$work/waybar.out" 2>&1 &
waybar=$!
started="$started $waybar"
retry 200 grep -q "Bar configured" "$work/waybar.out" || fail "waybar shows no bar"
icon_shown && fail "the bar shows the meter before vantlow runs"
$nobody "$work/bin/vantlow" >"$work/vantlow.out" 2>"$work/vantlow.err" &
program=$!
started="$started $program"
retry 200 icon_shown || fail "waybar does not draw the meter's icon"
read -r x y w h <"$work/box.txt"
[ "$w" -le 22 ] && [ "$h" -le 22 ] && [ "$w" -ge 16 ] && [ "$h" -ge 16 ] ||
    fail "the icon is ${w}x$h, not the item's 22x22"

step='a click opens the box as a notification'
start_pointer $nobody "$pointer_client"
pointer move $((x + w / 2)) $((y + h / 2)) 400 120
pointer click
retry 200 grep -q "Notify" "$work/notify.out" || fail "the click showed no notification"
grep -q '\["ok", "OK"\]' "$work/notify.out" || fail "the notification has no OK action"
as_nobody gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    "[<uint32 1>, <'ok'>]" >/dev/null || fail "the action cannot be sent"

step='waybar restarted'
kill "$waybar"
wait_end "$waybar" 100 || fail "waybar did not end"
retry 100 icon_gone || fail "the icon stays after waybar ended"
$nobody waybar -c "$work/waybar.json" >"$work/waybar2.out" 2>&1 &
waybar=$!
started="$started $waybar"
retry 200 grep -q "Bar configured" "$work/waybar2.out" || fail "the restarted waybar shows no bar"
retry 200 icon_shown || fail "the restarted waybar does not draw the meter's icon"

step='a box without a notification server opens in the Wayland view'
kill "$notifier"
wait_end "$notifier" 100 || fail "the notification server did not end"
read -r x y w h <"$work/box.txt"
pointer move $((x + w / 2)) $((y + h / 2)) 400 120
pointer click
retry 200 one_window || fail "the click opened no window of the box ($(windows) windows)"
grep -q "no notification server is on the session bus: boxes open in the Wayland view" "$work/vantlow.err" ||
    fail "the box's view is not said: $(cat "$work/vantlow.err")"
# The box alone: no meter stands on the screen beside the panel's icon.
[ "$(meter_pixels_below_bar)" = 0 ] || fail "a meter's window shows beside the box"
wtype -k Return || fail "wtype failed"
retry 100 no_window || fail "Return left the box open"
# The view stays for the next box. (The click lands a few pixels off the first: two
# clicks on one spot within GTK's double-click time are a double click, which waybar
# sends on as a second activation.)
pointer move $((x + w / 2 + 6)) $((y + h / 2)) 400 120
pointer click
retry 200 one_window || fail "the second click opened no window of the box ($(windows) windows)"
wtype -k Return || fail "wtype failed"
retry 100 no_window || fail "Return left the second box open"

step="a second start's exit box, answered in the Wayland view, closes the running copy"
$nobody "$work/bin/vantlow" >"$work/second.out" 2>"$work/second.err" &
second=$!
started="$started $second"
retry 200 one_window || fail "the second start showed no exit box ($(windows) windows)"
alive "$program" || fail "the running copy ended before the exit box was answered"
wtype -k Return || fail "wtype failed"
wait_end "$second" 100 || fail "the second start did not end"
[ "$status" -eq 0 ] || fail "the second start exited with $status"
wait_end "$program" 100 || fail "the running copy did not end"
[ "$status" -eq 0 ] || fail "the running copy exited with $status"
grep -Eq "was lost|cannot be|using the" "$work/vantlow.err" && fail "vantlow fell back or lost the bus"
[ "$(grep -c "notification server" "$work/vantlow.err")" -eq 1 ] || fail "the missing server is not said once"
retry 100 icon_gone || fail "the icon stays after vantlow ended"

step='without WAYLAND_DISPLAY a box opens in the X11 view'
start_server Xvfb -screen 0 640x480x24
$nobody env -u WAYLAND_DISPLAY DISPLAY="$display" "$work/bin/vantlow" >"$work/x11.out" 2>"$work/x11.err" &
program=$!
started="$started $program"
retry 200 icon_shown || fail "waybar does not draw the meter's icon of the copy on X11"
$nobody env -u WAYLAND_DISPLAY DISPLAY="$display" "$work/bin/vantlow" >"$work/x11-second.out" 2>"$work/x11-second.err" &
second=$!
started="$started $second"
second_start_closes "$display" "$second" "$program"
grep -q "no notification server is on the session bus: boxes open in the X11 view" "$work/x11-second.err" ||
    fail "the box's view is not said: $(cat "$work/x11-second.err")"
retry 100 icon_gone || fail "the icon stays after vantlow ended"

step='without a windowed view a box takes its default button'
# The tray needs only the session bus: no display is left for a box's window.
$nobody env -u WAYLAND_DISPLAY "$work/bin/vantlow" >"$work/vantlow.out" 2>"$work/vantlow.err" &
program=$!
started="$started $program"
retry 200 icon_shown || fail "waybar does not draw the meter's icon of the copy without a display"
read -r x y w h <"$work/box.txt"
pointer move $((x + w / 2)) $((y + h / 2)) 400 120
pointer click
retry 200 grep -q "no notification server.*answered with their default button" "$work/vantlow.err" ||
    fail "a box without a notification server is not said"
grep -q "(WAYLAND_DISPLAY is not set, and DISPLAY is not set)" "$work/vantlow.err" ||
    fail "the default answer does not say why no view shows the box: $(cat "$work/vantlow.err")"
no_window || fail "a box opened a window without WAYLAND_DISPLAY"

step="the menu's Exit"
items() {
    as_nobody gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems
}
service=$(items | grep -o "org.kde.StatusNotifierItem-[0-9]*-[0-9]*" | head -n 1)
[ -n "$service" ] || fail "no item is registered with the watcher"
as_nobody gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout \
    0 "int32 -1" "@as []" >"$work/layout.txt" || fail "the menu cannot be read"
exit_id=$(tr ')' '\n' <"$work/layout.txt" | grep "'Exit'" | sed -n "s/.*(\([0-9]*\), {.*/\1/p" | head -n 1)
[ -n "$exit_id" ] || fail "the menu has no Exit: $(cat "$work/layout.txt")"
as_nobody gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
    "$exit_id" clicked "<int32 0>" 0 >/dev/null || fail "the menu's event cannot be sent"
wait_end "$program" 100 || fail "the menu's Exit did not end vantlow"
grep -q CloseNotification "$work/notify.out" && fail "the answered box was still open at the end"
grep -Eq "was lost|cannot be|using the" "$work/vantlow.err" && fail "vantlow fell back or lost the bus"
[ "$(grep -c "notification server" "$work/vantlow.err")" -eq 1 ] || fail "the missing server is not said once"
kill "$waybar"
wait_end "$waybar" 100 || fail "waybar did not end"

step='no watcher'
watcher_gone() { ! owner_of org.kde.StatusNotifierWatcher; }
retry 100 watcher_gone || fail "the watcher's name stays owned after waybar ended: $(as_nobody gdbus call --session \
    --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.kde.StatusNotifierWatcher | sed "s/.* \([0-9]*\),.*/\1/" | xargs -I@ cat /proc/@/cmdline)"
as_nobody env VANTLOW_VIEW=tray timeout 60 "$work/bin/vantlow" >"$work/refused.out" 2>"$work/refused.err"
[ $? -eq 2 ] || fail "VANTLOW_VIEW=tray without a watcher did not exit with status 2"
grep -q "no StatusNotifierWatcher" "$work/refused.err" || fail "the refusal does not say why"
$nobody "$work/bin/vantlow" >"$work/fallback.out" 2>"$work/fallback.err" &
fallback=$!
started="$started $fallback"
retry 100 grep -q "using the Wayland view instead" "$work/fallback.err" || fail "no line about the fallback to Wayland"
[ "$(grep -c . "$work/fallback.err")" -eq 1 ] || fail "the fallback took more than one line"

step='a panel that starts later'
$nobody waybar -c "$work/waybar.json" >"$work/waybar3.out" 2>&1 &
waybar=$!
started="$started $waybar"
retry 200 grep -q "restarting in it" "$work/fallback.err" || fail "vantlow did not follow the panel that came"
retry 200 icon_shown || fail "the panel that came later does not draw the meter's icon"
kill "$fallback"
wait_end "$fallback" 100 || fail "vantlow in the later panel did not end"
echo "vantlow in waybar's tray: all checks passed"
