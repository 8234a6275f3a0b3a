# tray: an XFCE session for nobody, sourced after tests/lib/live_run.sh: an Xvfb, a session bus of
# its own that starts nothing by itself (no service folders: every program on it is one this
# script started, and stopped by its pid), xfconfd with the channels written in nobody's HOME,
# xfce4-notifyd as the notification server, and xfce4-panel with one panel: an empty separator
# that pushes the status tray to the right end, as a desktop's panel has it (the tray is the
# systray plugin, which owns org.kde.StatusNotifierWatcher and shows the StatusNotifierItems
# at its icon size).
#
#   start_xfce WIDTH HEIGHT PANEL_SIZE ICON_SIZE
#
# Sets $display, $home, $nobody (a command prefix running as nobody in the session, so that
# "$nobody command &" makes $! the command's own pid), $notifyd, $panel, and $tray_host (the
# process that runs the plugin: the panel's wrapper-2.0), and exports DBUS_SESSION_BUS_ADDRESS.
# NO_AT_BRIDGE keeps GTK from asking for the accessibility bus.
# shellcheck shell=sh disable=SC2154  # $work, $display, fail, retry: tests/lib/live_run.sh's

xfce_libexec=/usr/lib/x86_64-linux-gnu/xfce4

# The session's channels: the panel at the top of the screen, its whole width, $1 pixels high,
# the tray at its right end with its icons at $2; the notifications at the bottom right, without fading or sliding (a
# picture shows them whole) and without expiring (a slow machine still finds them).
write_xfce_channels() {
    channels=$home/.config/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$channels" || fail "cannot make $channels"
    cat >"$channels/xfce4-panel.xml" <<XML || fail "cannot write the panel's channel"
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$1"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="icon-size" type="int" value="$2"/>
    </property>
  </property>
</channel>
XML
    cat >"$channels/xfce4-notifyd.xml" <<'XML' || fail "cannot write the notification server's channel"
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="notify-location" type="uint" value="3"/>
  <property name="expire-timeout" type="int" value="0"/>
  <property name="do-fadeout" type="bool" value="false"/>
  <property name="do-slideout" type="bool" value="false"/>
</channel>
XML
}

# Whether a name has an owner on the session bus.
owner_of() {
    $nobody gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
# The pid of the name's owner.
pid_of_owner() {
    $nobody gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

# The mapped window of process $1 named exactly $2 (xdotool).
xfce_window() {
    DISPLAY=$display xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1 | grep .
}

start_xfce() {
    # The session's folders are the ones below $home, whatever the caller's session uses.
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME WAYLAND_DISPLAY SESSION_MANAGER
    chmod 711 "$work"
    start_server Xvfb -screen 0 "${1}x${2}x24"
    home=$work/home
    mkdir -m 700 "$work/runtime" "$home" || fail "cannot make the session's folders"
    write_xfce_channels "$3" "$4"
    write_bus_config "$work/bus.conf" "$work/runtime/bus"
    chown -R 65534:65534 "$work/runtime" "$home" || fail "cannot give the session's folders to nobody"
    nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=$home XDG_RUNTIME_DIR=$work/runtime
        DISPLAY=$display NO_AT_BRIDGE=1"
    $nobody dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus.out" 2>&1 &
    started="$started $!"
    retry 100 grep -q unix: "$work/bus.out" || fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/bus"

    $nobody "$xfce_libexec/xfconf/xfconfd" >"$work/xfconfd.out" 2>&1 &
    started="$started $!"
    retry 100 owner_of org.xfce.Xfconf || fail "xfconfd does not own its name"
    $nobody "$xfce_libexec/notifyd/xfce4-notifyd" >"$work/notifyd.out" 2>&1 &
    notifyd=$!
    started="$started $notifyd"
    retry 100 owner_of org.freedesktop.Notifications || fail "xfce4-notifyd does not own org.freedesktop.Notifications"
    # -d: no window manager to wait for.
    $nobody xfce4-panel -d >"$work/panel.out" 2>&1 &
    panel=$!
    started="$started $panel"
    retry 200 owner_of org.kde.StatusNotifierWatcher || fail "the panel's tray does not own the StatusNotifierWatcher"
    tray_host=$(pid_of_owner org.kde.StatusNotifierWatcher)
    [ -n "$tray_host" ] || fail "the watcher's process is unknown"
    started="$started $tray_host"
    retry 200 xfce_window "$panel" xfce4-panel || fail "the panel has no window"
}
