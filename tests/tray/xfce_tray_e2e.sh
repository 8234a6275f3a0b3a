#!/bin/sh
# tray: the real vantlow in XFCE's panel, as nobody, on a fixture machine: xfce4-panel's status
# tray (xfce_session.sh: Xvfb, a session bus of its own, xfconfd, xfce4-notifyd) hosts the CPU
# meter's StatusNotifierItem. The icon is drawn inside the panel at the tray's icon size in the
# meter's own colour (read back from the X screen); a click on it with xdotool opens the meter's
# box as xfce4-notifyd's window (the Notify call seen on the bus); a click on the window's OK
# button answers the box (ActionInvoked), so vantlow, ended with SIGTERM, has no box left to
# close; the panel drops the icon once vantlow has ended. Every wait is bounded.
#
#   xfce_tray_e2e.sh VANTLOW
set -u
vantlow=$1
# shellcheck source=tests/lib/live_run.sh
. "$(dirname "$0")/../lib/live_run.sh"
# shellcheck source=tests/tray/xfce_session.sh
. "$(dirname "$0")/xfce_session.sh"
require_tools Xvfb dbus-daemon dbus-monitor gdbus setpriv xfce4-panel xdotool import /usr/bin/python3
for program in "$xfce_libexec/xfconf/xfconfd" "$xfce_libexec/notifyd/xfce4-notifyd"; do
    [ -x "$program" ] || fail "$program is not installed (scripts/install-deps.sh test)"
done

step='the XFCE session'
unset VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_SNAPSHOT
start_xfce 480 400 30 22
copy_single_meter_vantlow
# Every call to and signal of the notification server, from here on.
$nobody dbus-monitor --session "interface='org.freedesktop.Notifications'" >"$work/monitor.out" 2>&1 &
started="$started $!"
retry 100 grep -q "member=NameLost" "$work/monitor.out" || fail "dbus-monitor does not watch the bus"
panel_window=$(xfce_window "$panel" xfce4-panel)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$panel_window")"
panel_area="$X $Y $WIDTH $HEIGHT"

# The box "X Y W H" around the pixels of colour $1 (RRGGBB) inside the screen's area $2 "X Y W H",
# on a new screenshot; fails when there are fewer than $3.
colour_box() {
    DISPLAY=$display import -window root -depth 8 "ppm:$work/screen.ppm" 2>/dev/null || return 1
    PYTHONPATH="$(dirname "$0")/../lib" /usr/bin/python3 - "$work/screen.ppm" "$1" "$2" "$3" <<'PY'
import sys
from ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
colour = bytes.fromhex(sys.argv[2])
left, top, w, h = (int(v) for v in sys.argv[3].split())
xs, ys = [], []
for y in range(max(top, 0), min(top + h, height)):
    for x in range(max(left, 0), min(left + w, width)):
        if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] == colour:
            xs.append(x); ys.append(y)
if len(xs) < int(sys.argv[4]): sys.exit(1)
print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
PY
}
icon_shown() { colour_box 993366 "$panel_area" 100 >"$work/icon.txt"; }
icon_gone() { ! colour_box 993366 "$panel_area" 1 >/dev/null; }

step='vantlow in the panel'
icon_shown && fail "the panel shows the meter before vantlow runs"
$nobody VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >"$work/vantlow.out" 2>"$work/vantlow.err" &
program=$!
started="$started $program"
retry 300 icon_shown || fail "the panel does not draw the meter's icon"
read -r x y w h <"$work/icon.txt"
if [ "$w" -ne 22 ] || [ "$h" -ne 22 ]; then fail "the icon is ${w}x$h at $x,$y, not the tray's 22x22"; fi

step='a click opens the box as a notification'
DISPLAY=$display xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1 || fail "xdotool cannot click"
retry 200 grep -q "member=Notify\$" "$work/monitor.out" || fail "the click called no Notify"
tr -d '\n' <"$work/monitor.out" | grep -q 'string "vantlow" *uint32 0 *string "" *string "Vantlow Ver.0.32" *string "Memory Free[^"]*" *array \[ *string "ok" *string "OK" *\]' ||
    fail "the Notify call is not the CPU meter's box with its OK"
retry 200 xfce_window "$notifyd" xfce4-notifyd || fail "xfce4-notifyd shows no window"
box=$(xfce_window "$notifyd" xfce4-notifyd)

step="the notification's OK answers the box"
# The button: the lowest band of the window's rows that hold both its background (the most
# common colour) and other colours, away from the window's border; the text is above it, and
# rows of one colour across (the window's bottom strip) are no content.
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$box")"
DISPLAY=$display import -window root -depth 8 "ppm:$work/screen.ppm" || fail "cannot read the screen"
PYTHONPATH="$(dirname "$0")/../lib" /usr/bin/python3 - "$work/screen.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" >"$work/button.txt" <<'PY'
import sys
from collections import Counter
from ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
left, top, w, h = (int(v) for v in sys.argv[2:6])
def pixel(x, y): return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
inner = [(x, y) for y in range(top + 3, top + h - 3) for x in range(left + 3, left + w - 3)]
background = Counter(pixel(x, y) for x, y in inner).most_common(1)[0][0]
def content(y):
    colours = set(pixel(x, y) for x in range(left + 3, left + w - 3))
    return background in colours and len(colours) > 1
rows = [y for y in range(top + 3, top + h - 3) if content(y)]
if not rows: sys.exit(1)
bottom = rows[-1]
band_top = bottom
while band_top - 1 in rows: band_top -= 1
xs = [x for y in range(band_top, bottom + 1) for x in range(left + 3, left + w - 3) if pixel(x, y) != background]
print((min(xs) + max(xs)) // 2, (band_top + bottom) // 2)
PY
read -r bx by <"$work/button.txt" || fail "no button in the notification's window"
DISPLAY=$display xdotool mousemove "$bx" "$by" click 1 || fail "xdotool cannot click"
window_gone() { ! xfce_window "$notifyd" xfce4-notifyd; }
retry 200 window_gone || fail "the notification's window stays after its OK"
retry 100 sh -c "tr -d '\n' <'$work/monitor.out' | grep -q 'member=ActionInvoked *uint32 [0-9]* *string \"ok\"'" ||
    fail "xfce4-notifyd sent no ActionInvoked ok"

step='vantlow ends'
kill -TERM "$program"
wait_end "$program" 100 || fail "vantlow did not end on SIGTERM"
[ "$status" -eq 0 ] || fail "vantlow exited with $status"
grep -q "member=CloseNotification" "$work/monitor.out" && fail "the answered box was still open at the end"
grep -Eq "was lost|cannot be|using the|notification server" "$work/vantlow.err" && fail "vantlow fell back or lost the bus"
retry 200 icon_gone || fail "the panel keeps the icon after vantlow ended"
echo "vantlow in XFCE's panel: all checks passed"
