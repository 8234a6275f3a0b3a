#!/bin/sh
# tray: the real vantlow's three meters in waybar's tray under headless sway: the CPU
# meter from a fixture machine, the network meter from the fixture's connected wireless
# adapter, and the RAS meter from a PPP-typed link up in a network namespace of its own,
# in which vantlow runs (sway, waybar and the session bus stay outside: they meet over
# unix sockets). The icons stand in the order CPU, RAS, NDIS, and what sway shows of each
# (read back with grim) is the item's own IconPixmap, pixel for pixel: at scale 1 the
# program draws at 22 pixels; with sway's output at scale 2 a new vantlow learns that
# scale from the compositor and draws at 44. Every wait is bounded. Needs root (for the
# namespace and the tun link): otherwise it is skipped (exit status 77).
# With TRAY_PICTURE=FILE.png it also keeps the bar's crop around the three icons at scale 1.
#
#   vantlow_tray_three_e2e.sh VANTLOW
set -u
vantlow=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/live_run.sh"
namespace=vantlow-tray-$$
trap 'cleanup; ip netns delete "$namespace" 2>/dev/null' EXIT
[ "$(id -u)" -eq 0 ] || { echo "SKIP: a network namespace needs root"; exit 77; }
require_tools sway swaymsg waybar grim dbus-daemon setpriv ip /usr/bin/python3
ip netns add "$namespace" 2>"$work/netns.err" || { echo "SKIP: no network namespace: $(cat "$work/netns.err")"; exit 77; }

step='the PPP-typed link in the namespace'
ip netns exec "$namespace" /usr/bin/python3 "$here/../modem/hold_ppp_link.py" ppp0 >"$work/link.out" 2>"$work/link.err" &
started="$started $!"
retry 100 grep -q ready "$work/link.out" || fail "no PPP-typed link: $(cat "$work/link.err")"

step='sway, the session bus and waybar'
start_sway 400x120
copy_vantlow
chmod -R a+rX "$work/bin"
# The network meter in a background of its own (dark cyan, 0x00BBGGRR), so that no two
# icons look alike while no traffic flows.
write_settings "$work/bin/vantlow.ini" NDIS_ColorBG=404000
chmod 644 "$work/bin/vantlow.ini"
# The fixture machine: its wireless adapter connected (up, with carrier), at an index no
# link of the namespace has; and the namespace's own ppp0, which `ip netns exec` shows in
# its /sys, linked in.
fixture_root "$work/root"
for f in ifindex:100 flags:0x1003 operstate:up carrier:1; do
    echo "${f#*:}" >"$work/root/sys/class/net/wlan0/${f%%:*}"
done
ln -s /sys/class/net/ppp0 "$work/root/sys/class/net/ppp0" || fail "cannot link ppp0 into the fixture"
chmod -R a+rX "$work/root"
start_session_bus
export WAYLAND_DISPLAY=$sway_display DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/bus"
unset VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_SNAPSHOT DISPLAY GDK_SCALE
# A command prefix as nobody, so that "$nobody command &" leaves the command's own pid in $!.
nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$work VANTLOW_ROOT=$work/root"
cat >"$work/waybar.json" <<'JSON'
{"layer": "top", "position": "top", "height": 34, "modules-right": ["tray"], "tray": {"icon-size": 22}}
JSON
chmod 644 "$work/waybar.json"
$nobody waybar -c "$work/waybar.json" >"$work/waybar.out" 2>&1 &
started="$started $!"
retry 200 grep -q "Bar configured" "$work/waybar.out" || fail "waybar shows no bar"

# The items on the screen now, one line each as tray_icons_on_screen.py prints them, in
# $work/icons.txt.
icons_now() {
    grim -t ppm "$work/screen.ppm" 2>/dev/null && chmod 644 "$work/screen.ppm" &&
        $nobody /usr/bin/python3 "$here/tray_icons_on_screen.py" "$work/screen.ppm" >"$work/icons.txt" 2>"$work/icons.err"
}
# Succeeds once three items are registered and each one's first pixmap, $1 pixels a side,
# is on the screen pixel for pixel, each in a place of its own (a picture read just before a tick redrew it may differ
# once from the screen: the check is asked again).
three_icons_shown() {
    icons_now || return 1
    [ "$(grep -c . "$work/icons.txt")" -eq 3 ] || return 1
    ! grep -q ' - -$' "$work/icons.txt" && [ "$(awk -v side="$1" '$2 == side && $3 == side' "$work/icons.txt" | grep -c .)" -eq 3 ] &&
        [ "$(awk '{ print $5, $6 }' "$work/icons.txt" | sort -u | grep -c .)" -eq 3 ]
}
# The meters' order across the bar, left to right, by their tooltips' first words:
# "CPU RAS Network" for the CPU, RAS and NDIS meters.
order_across() { sort -n -k5 "$work/icons.txt" | awk '{ printf "%s%s", sep, $1; sep = " " } END { print "" }'; }

# Starts vantlow in the namespace as nobody; its pid in $program.
start_vantlow() {
    ip netns exec "$namespace" $nobody "$work/bin/vantlow" >"$work/vantlow$1.out" 2>"$work/vantlow$1.err" &
    program=$!
    started="$started $program"
}
# Ends vantlow with SIGTERM, and requires that it wrote no line about the scale.
stop_vantlow() {
    kill -TERM "$program"
    wait_end "$program" 100 || fail "SIGTERM did not end vantlow"
    [ "$status" -eq 0 ] || fail "vantlow exited with $status"
    grep -Eq "scale|Wayland compositor|was lost|using the" "$work/vantlow$1.err" && fail "vantlow fell back or could not learn the scale"
    return 0
}

step='scale 1: three meters at 22 pixels'
start_vantlow 1
retry 300 three_icons_shown 22 || fail "the three meters' pictures are not all on the screen at 22 pixels: $(cat "$work/icons.txt" "$work/icons.err")"
[ "$(order_across)" = "CPU RAS Network" ] || fail "the icons stand in the order $(order_across): $(cat "$work/icons.txt")"
[ "$(awk '{ print $4 }' "$work/icons.txt" | sort -u)" = "22x22,44x44" ] ||
    fail "the items do not carry their pictures at 22 and 44: $(cat "$work/icons.txt")"
if [ -n "${TRAY_PICTURE:-}" ]; then
    left=$(sort -n -k5 "$work/icons.txt" | head -n 1 | awk '{ print $5 }')
    right=$(sort -n -k5 "$work/icons.txt" | tail -n 1 | awk '{ print $5 + $2 }')
    grim -g "$((left - 6)),0 $((right - left + 12))x34" "$TRAY_PICTURE" || fail "cannot keep the picture"
fi
stop_vantlow 1
no_items() { icons_now && ! grep -q . "$work/icons.txt"; }
retry 100 no_items || fail "the items stay registered after vantlow ended: $(cat "$work/icons.txt")"

step='scale 2: a new vantlow draws at 44 pixels'
swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "sway refused scale 2"
start_vantlow 2
retry 300 three_icons_shown 44 || fail "the three meters' pictures are not all on the screen at 44 pixels: $(cat "$work/icons.txt" "$work/icons.err")"
[ "$(order_across)" = "CPU RAS Network" ] || fail "at scale 2 the icons stand in the order $(order_across): $(cat "$work/icons.txt")"
[ "$(awk '{ print $4 }' "$work/icons.txt" | sort -u)" = "44x44,88x88" ] ||
    fail "at scale 2 the items do not carry their pictures at 44 and 88: $(cat "$work/icons.txt")"
stop_vantlow 2
echo "vantlow's three meters in waybar's tray: all checks passed"
