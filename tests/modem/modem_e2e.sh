#!/bin/sh
# tests/modem: the real vantlow, headless, in a network namespace of its own with a PPP link
# up, and a ModemManager stand-in on a private system bus. The RAS meter's signal line
# stands at its top for a modem at 100 %, low at 17 %; with the stand-in stopped the
# program runs on without the line, and with it started again the line follows it. Every
# wait is bounded; only the processes started here are signalled. Needs root (for the
# namespace and the tun link): otherwise it is skipped (exit status 77).
#
#   modem_e2e.sh VANTLOW PNG_PROBE
set -u
vantlow=$1
probe=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/live_run.sh"
namespace=vantlow-modem-$$
trap 'cleanup; ip netns delete "$namespace" 2>/dev/null' EXIT

[ "$(id -u)" -eq 0 ] || { echo "SKIP: a network namespace needs root"; exit 77; }
ip netns add "$namespace" 2>"$work/netns.err" || { echo "SKIP: no network namespace: $(cat "$work/netns.err")"; exit 77; }

# The PPP-typed link, up and held open so that it has carrier. (ip netns exec runs the
# command in its own place, so $! is the command's pid.)
ip netns exec "$namespace" /usr/bin/python3 "$here/hold_ppp_link.py" ppp0 >"$work/link.out" 2>"$work/link.err" &
started="$started $!"
retry 100 grep -q ready "$work/link.out" || fail "no PPP-typed link: $(cat "$work/link.err")"

# The private system bus, and the stand-in on it (by its pid, to stop and start it again).
bus_address=unix:path=$work/system_bus_socket
dbus-daemon --config-file="$here/system_bus.conf" --address="$bus_address" --nofork \
    --print-address=1 >"$work/bus.out" 2>/dev/null &
started="$started $!"
retry 100 grep -q . "$work/bus.out" || fail "dbus-daemon did not start"
export DBUS_SYSTEM_BUS_ADDRESS="$bus_address"
# A call on the private bus: destination, object, method, arguments as dbus-send takes them.
call() {
    destination=$1
    shift
    dbus-send --system --print-reply --dest="$destination" "$@" >/dev/null 2>&1
}
mock() { call org.freedesktop.ModemManager1 /org/freedesktop/ModemManager1 "org.freedesktop.DBus.Mock.$@"; }
modem_manager_runs() {
    call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner \
        string:org.freedesktop.ModemManager1
}
start_modem_manager() {
    /usr/bin/python3 -m dbusmock --template "$here/modem_manager_template.py" >>"$work/stand-in.log" 2>&1 &
    stand_in=$!
    started="$started $stand_in"
    retry 200 modem_manager_runs || fail "the stand-in did not start: $(tail -5 "$work/stand-in.log")"
}
stop_modem_manager() {
    kill -TERM "$stand_in"
    wait_end "$stand_in" 100 || fail "the stand-in did not stop"
}

# The RAS meter alone at 100,100, 40x20, its line yellow on the default background; the
# newest column of its graph is x 139, where a line at 100 % is on row 100 and one at
# 1 bar of 6 (16 %) on row 100 + 20 - 20 * 16 / 100 = 117.
copy_vantlow
write_settings "$work/bin/vantlow.ini" NDIS_Enable=0 PlotFreeMemory=0 WindowLeft=300 WindowTop=300 \
    RAS_WindowLeft=100 RAS_WindowTop=100 RAS_WindowWidth=40 RAS_WindowHeight=20 RAS_TimerInterval=100 \
    RAS_ColorRFStrength=00FFFF
line=ffff00
background=000060
colour() { "$probe" "$work/meter.png" "$1" 2>/dev/null | sed -n "s/^$1 //p"; }
# Waits up to ten seconds for point $1 to show colour $2.
wait_colour() {
    n=0
    while [ "$(colour "$1")" != "$2" ]; do
        n=$((n + 1))
        [ "$n" -gt 100 ] && fail "$1 is $(colour "$1"), not $2"
        sleep 0.1
    done
}

step="a modem at 100 %"
start_modem_manager
mock AddModem uint32:0 int32:8 uint32:100 || fail "AddModem was refused"
HOME="$work/home" VANTLOW_VIEW=none VANTLOW_SNAPSHOT="$work/meter.png" \
    ip netns exec "$namespace" "$work/bin/vantlow" </dev/null >"$work/vantlow.out" 2>"$work/vantlow.err" &
meter=$!
started="$started $meter"
wait_colour 139,100 "$line"
[ "$(readlink "/proc/$meter/exe")" = "$work/bin/vantlow" ] || fail "$meter is not vantlow itself"

step="the signal falls to 17 %"
mock SetSignal uint32:0 uint32:17 || fail "SetSignal was refused"
wait_colour 139,117 "$line"
[ "$(colour 139,100)" = "$background" ] || fail "the top row still shows the line"

step="ModemManager stopped"
stop_modem_manager
wait_colour 139,100-119 "$background"
sleep 0.5
alive "$meter" || fail "vantlow ended with ModemManager"
wait_colour 139,100-119 "$background"

step="ModemManager started again"
start_modem_manager
mock AddModem uint32:0 int32:8 uint32:100 || fail "AddModem was refused"
wait_colour 139,100 "$line"

step="the end"
# The namespace holds no wireless adapter, which is said once at the start; nothing else.
[ "$(cat "$work/vantlow.err")" = "vantlow: no wireless network adapter: the network meter, which follows wireless adapters, stays hidden" ] ||
    fail "vantlow wrote on standard error"
kill -TERM "$meter"
wait_end "$meter" 100 || fail "SIGTERM did not end vantlow"
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASS"
