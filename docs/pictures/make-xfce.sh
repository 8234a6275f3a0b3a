#!/bin/sh
# docs/pictures: takes tray-xfce.png, the strip of XFCE's panel around vantlow's three meters
# (the default settings, ticking four times a second) in its status tray, as nobody, in the
# session of tests/tray/xfce_tray_e2e.sh (tests/tray/xfce_session.sh), on a machine whose
# load rises and falls while a PPP link and a wireless adapter are up and carry traffic.
#
#   docs/pictures/make-xfce.sh VANTLOW [OUT.png]    (as root; OUT defaults to beside this script)
set -u
vantlow=$1
out=${2:-$(dirname "$0")/tray-xfce.png}
tests=$(dirname "$0")/../../tests
# shellcheck source=tests/lib/live_run.sh
. "$tests/lib/live_run.sh"
# shellcheck source=tests/tray/xfce_session.sh
. "$tests/tray/xfce_session.sh"
require_tools Xvfb dbus-daemon gdbus setpriv xfce4-panel xdotool import

start_xfce 320 120 30 22
copy_vantlow
chmod -R a+rX "$work/bin"
write_settings "$work/bin/vantlow.ini" TimerInterval=250 RAS_TimerInterval=250 NDIS_TimerInterval=250
chmod 644 "$work/bin/vantlow.ini"

# The demo machine, with ppp0 up and wlan0 connected.
demo_machine
mkdir -p "$work/root/sys/class/net/ppp0/statistics" || fail "cannot make ppp0"
for f in ifindex:3 type:512 flags:0x10d1 operstate:unknown carrier:1; do
    echo "${f#*:}" >"$work/root/sys/class/net/ppp0/${f%%:*}"
done
for f in flags:0x1003 operstate:up carrier:1; do
    echo "${f#*:}" >"$work/root/sys/class/net/wlan0/${f%%:*}"
done
# The links' counters, moved by $1 (a load in percent) each quarter second.
traffic() {
    n=$((n + 1))
    set -- "$1" "$(((n * 7) % 10))"
    ppp_rx=$((ppp_rx + $1 * 15 + $2 * 40)) ppp_tx=$((ppp_tx + (100 - $1) * 5))
    wlan_rx=$((wlan_rx + $1 / 12 + $2 / 2)) wlan_tx=$((wlan_tx + (100 - $1) / 40))
    for f in ppp0/statistics/rx_bytes:$ppp_rx ppp0/statistics/tx_bytes:$ppp_tx \
        wlan0/statistics/rx_packets:$wlan_rx wlan0/statistics/tx_packets:$wlan_tx; do
        echo "${f#*:}" >"$work/root/sys/class/net/${f%%:*}"
    done
}
n=0 ppp_rx=0 ppp_tx=0 wlan_rx=0 wlan_tx=0
traffic 0
chmod -R a+rX "$work/root"

$nobody HOME=/home/demo VANTLOW_ROOT="$work/root" "$work/bin/vantlow" >"$work/vantlow.out" 2>"$work/vantlow.err" &
started="$started $!"
items() {
    $nobody gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems
}
three_items() { [ "$(items | grep -o 'StatusNotifierItem-' | wc -l)" -eq 3 ]; }
retry 300 three_items || fail "the tray does not hold the three meters"
for load in 10 25 60 95 100 70 35 20 45 85 75 35 10 15 50 85 95 60 30 15 25 70 100 75 30 15; do
    busy=$((busy + load * 25 / 100)) idle=$((idle + (100 - load) * 25 / 100))
    demo_stat
    traffic "$load"
    sleep 0.25
done
sleep 1

# The panel's whole height, from 8 pixels before the first icon to the panel's right end (the
# icons found between the panel's border lines, as what differs from the panel's colour at its
# left end).
panel_window=$(xfce_window "$panel" xfce4-panel)
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$panel_window")"
background=$(DISPLAY=$display import -window root -crop "1x1+$((X + 1))+$((Y + HEIGHT / 2))" -depth 8 txt:- |
    awk 'NR == 2 {print $3}')
left=$(DISPLAY=$display import -window root -crop "${WIDTH}x$((HEIGHT - 4))+$X+$((Y + 2))" -depth 8 txt:- |
    awk -v background="$background" -F'[,: ]+' 'NR > 1 && index($0, background) == 0 {if (l == "" || $1 < l) l = $1} END {print l}')
[ -n "$left" ] || fail "nothing in the panel"
left=$((left > 8 ? left - 8 : 0))
DISPLAY=$display import -window root -crop "$((WIDTH - left))x$HEIGHT+$((X + left))+$Y" +repage -strip "png:$out" ||
    fail "cannot write $out"
echo "wrote $out"
