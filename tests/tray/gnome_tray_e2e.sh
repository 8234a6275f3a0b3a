#!/bin/sh
# tray: the real vantlow in GNOME Shell's top bar, through the AppIndicator extension's
# StatusNotifierWatcher: a headless GNOME Shell (Wayland only, one virtual monitor) with a
# session bus and a system bus of its own and the extension enabled in a home of its own, all
# as nobody, and vantlow on a fixture machine. The item is registered with the watcher, its
# icon is drawn in the top bar's right end at GNOME's 16 pixels in the meter's colour (read
# back through the shell's screenshots); a click through the compositor's remote desktop
# opens the item's menu, and a click on its Exit ends vantlow. At the end the whole session
# is gone. Every wait is bounded.
#
#   gnome_tray_e2e.sh VANTLOW [PICTURE]
#
# With PICTURE, the top bar's right end with the icon is written there as a PNG.
set -u
vantlow=$1
picture=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib/live_run.sh
. "$here/../lib/live_run.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: running the session as another user (nobody) needs root"; exit 77; }
require_tools gnome-shell gsettings gdbus dbus-daemon setpriv setsid ps /usr/bin/python3
extension=ubuntu-appindicators@ubuntu.com
[ -f "/usr/share/gnome-shell/extensions/$extension/metadata.json" ] ||
    fail "the AppIndicator extension is not installed (scripts/install-deps.sh test)"
/usr/bin/python3 -c 'import gi; gi.require_version("GdkPixbuf", "2.0"); from gi.repository import Gio, GdkPixbuf' ||
    fail "python3-gi with GdkPixbuf is not installed (scripts/install-deps.sh test)"

# Each program of the GNOME session starts a session of processes of its own (setsid), which
# the buses' and the shell's helpers join: at exit every process of those sessions is
# killed, and only those.
sessions=""
session_members() {
    [ -n "$sessions" ] || return 0
    ps -eo pid=,sid= | awk -v sessions="$sessions" \
        'BEGIN { n = split(sessions, s, " "); for (i = 1; i <= n; i++) mine[s[i]] = 1 } ($2 in mine) { print $1 }'
}
end_sessions() {
    for pid in $(session_members); do kill -KILL "$pid" 2>/dev/null; done
}
trap 'end_sessions; cleanup' EXIT
trap 'exit 1' INT TERM HUP
# Runs a check until it succeeds, for up to $1 seconds: a check through the shell (a
# screenshot, its start) is slow on a loaded machine, so its bound is time, not tries. Its
# standard error stays, for a failure it reports on the way.
retry_seconds() {
    end=$(($(date +%s) + $1))
    shift
    until "$@" >/dev/null; do
        [ "$(date +%s)" -ge "$end" ] && return 1
        sleep 0.1
    done
}
# A command as nobody in the GNOME session's environment; "$in_session command &" starts it
# as a session of its own (so $! is its process id and its session's), "$as_nobody command"
# runs it. They are set once the buses' addresses are known.
in_session=""
as_nobody=""
environment() {
    echo "setpriv --reuid=65534 --regid=65534 --clear-groups $1 env -i PATH=/usr/bin:/bin HOME=$work/home" \
        "XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config" \
        "DBUS_SESSION_BUS_ADDRESS=$session_bus DBUS_SYSTEM_BUS_ADDRESS=$system_bus"
}

step='the buses'
chmod 711 "$work"
# The runtime folder is private to nobody (mode 0700), as a login's is; the home is where
# dconf keeps the enabled extension; the shell writes its screenshots to $work/shots.
if ! mkdir -m 700 "$work/runtime" "$work/home" "$work/shots" ||
    ! chown 65534:65534 "$work/runtime" "$work/home" "$work/shots"; then
    fail "cannot make the session's folders for nobody"
fi
session_bus="unix:path=$work/runtime/bus"
system_bus="unix:path=$work/runtime/system_bus"
# The system bus is a second bus of the session's configuration: what the shell asks there
# (accounts, network, power) is missing, as on a machine without those services.
in_session=$(environment setsid)
as_nobody=$(environment "")
$in_session dbus-daemon --config-file=/usr/share/dbus-1/session.conf --nofork --address="$system_bus" \
    >"$work/system-bus.out" 2>&1 &
sessions="$sessions $!"
$in_session dbus-daemon --session --nofork --address="$session_bus" >"$work/session-bus.out" 2>&1 &
sessions="$sessions $!"
bus_answers() {
    $as_nobody gdbus call "$@" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetId
}
retry 100 bus_answers --session || fail "the session bus does not answer"
retry 100 bus_answers --system || fail "the system bus does not answer"
$as_nobody gsettings set org.gnome.shell enabled-extensions "['$extension']" ||
    fail "the extension cannot be enabled"
# Without banners, the shell's own notices (such as that of a session without a display
# manager) cover nothing the test looks at.
$as_nobody gsettings set org.gnome.desktop.notifications show-banners false ||
    fail "the banners cannot be turned off"
$as_nobody gsettings get org.gnome.shell enabled-extensions | grep -q "$extension" ||
    fail "the enabled extension was not kept in $work/home"

step='GNOME Shell with the AppIndicator extension'
# The screen is the shell's one virtual monitor.
screen_width=800
screen_height=600
$in_session gnome-shell --headless --wayland --no-x11 --virtual-monitor "${screen_width}x$screen_height" \
    >"$work/shell.out" 2>&1 &
sessions="$sessions $!"
owner_of() {
    $as_nobody gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
retry_seconds 90 owner_of org.kde.StatusNotifierWatcher || fail "GNOME Shell runs no StatusNotifierWatcher"
retry_seconds 30 owner_of org.gnome.Shell.Screenshot || fail "GNOME Shell takes no screenshots"
shell_display=""
for socket in "$work"/runtime/wayland-*; do
    case ${socket##*/} in *.lock) ;; *) [ -S "$socket" ] && shell_display=${socket##*/} ;; esac
done
[ -n "$shell_display" ] || fail "GNOME Shell has no Wayland socket"

step='the screenshot and input client'
mkfifo "$work/client.in" || fail "no fifo"
# Opened for reading and writing, the fifo opens at once; the client then reads it.
exec 4<>"$work/client.in"
$in_session /usr/bin/python3 -u "$here/gnome_shell_client.py" <"$work/client.in" >"$work/client.out" 2>&1 &
sessions="$sessions $!"
retry 100 grep -q ready "$work/client.out" || fail "the client did not start"
client() {
    answers=$(grep -c '^ok$' "$work/client.out")
    echo "$*" >&4
    retry 300 sh -c "grep -q '^error' '$work/client.out' || [ \$(grep -c '^ok\$' '$work/client.out') -gt $answers ]"
    grep -q '^error' "$work/client.out" && fail "the client failed on '$*'"
    [ "$(grep -c '^ok$' "$work/client.out")" -gt "$answers" ] || fail "the client did not answer '$*'"
}
# Every check on a screenshot is one of gnome_pictures.py's.
shots=0
# The screen as $work/shots/N.png, its name in $shot.
screenshot() {
    shots=$((shots + 1))
    shot="$work/shots/$shots.png"
    client shot 0 0 "$screen_width" "$screen_height" "$shot"
}
pictures() { /usr/bin/python3 "$here/gnome_pictures.py" "$@"; }
# The meter's icon in the top bar: its box "X Y W H" in $work/box.txt.
icon_shown() { screenshot && pictures icon "$shot" >"$work/box.txt"; }

step='the top bar before vantlow'
icon_shown && fail "the top bar shows the meter before vantlow runs"

step='vantlow in the top bar'
copy_single_meter_vantlow
setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY="$shell_display" DBUS_SESSION_BUS_ADDRESS="$session_bus" \
    VANTLOW_ROOT="$work/root" ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    "$work/bin/vantlow" >"$work/vantlow.out" 2>"$work/vantlow.err" &
program=$!
started="$started $program"
items() {
    $as_nobody gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems
}
registered() { items | grep -q "org.kde.StatusNotifierItem-$program-"; }
retry 300 registered || fail "the item is not registered with the watcher: $(items)"
retry_seconds 40 icon_shown || fail "the top bar does not draw the meter's icon"
read -r x y w h <"$work/box.txt"
# GNOME draws an indicator at 16 pixels; the meter's background is the picture's inside.
if [ "$w" -gt 16 ] || [ "$h" -gt 16 ] || [ "$w" -lt 12 ] || [ "$h" -lt 12 ]; then
    fail "the icon is ${w}x$h, not GNOME's 16x16"
fi
if [ -n "$picture" ]; then
    pictures crop "$shot" "$picture" || fail "cannot write $picture"
fi

step="a click opens the item's menu, whose Exit ends vantlow"
# The remote desktop's indicator joins the top bar, left of the others: the icon is found
# anew once it is there.
client desktop
indicator_shown() { screenshot && pictures indicator "$shot"; }
retry_seconds 30 indicator_shown || fail "the top bar shows no remote desktop indicator"
retry_seconds 30 icon_shown || fail "the meter's icon is gone from the top bar"
read -r x y w h <"$work/box.txt"
before=$shot
client move $((x + w / 2)) $((y + h / 2)) "$screen_width" "$screen_height"
client click
# The menu drops below the top bar under the icon: "TOP BOTTOM" of its rows there.
menu_shown() { screenshot && pictures menu "$before" "$shot" $((x + w / 2)) >"$work/menu.txt"; }
retry_seconds 30 menu_shown || fail "the click opened no menu under the icon"
read -r top bottom <"$work/menu.txt"
# Exit is the last of the menu's two entries: three quarters down it.
client move $((x + w / 2)) $((top + (bottom - top) * 3 / 4)) "$screen_width" "$screen_height"
client click
wait_end "$program" 100 || fail "the menu's Exit did not end vantlow"
[ "$status" -eq 0 ] || fail "vantlow exited with $status"
grep -Eq "was lost|cannot be|using the" "$work/vantlow.err" && fail "vantlow fell back or lost the bus"
not_registered() { ! registered; }
retry 100 not_registered || fail "the item stays registered after vantlow ended"

step='the GNOME session ends whole'
exec 4>&-
end_sessions
# Every process of those sessions, and any other naming this run's folder, has ended.
strays() { session_members; pgrep -a -f -- "$work"; }
no_strays() { [ -z "$(strays)" ]; }
retry 100 no_strays || fail "processes of the GNOME session are left: $(strays)"
echo "vantlow in GNOME Shell's top bar: all checks passed"
