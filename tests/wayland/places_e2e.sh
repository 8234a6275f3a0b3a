#!/bin/sh
# wayland: a meter stands at its settings' place on Wayland as on X11, whatever room a
# panel reserves. One settings file puts the meter 8 pixels below the top of a 1024x768
# screen: its X11 window stands there on an Xvfb, and under a headless sway where waybar
# reserves the top 42 pixels (an exclusive zone) its layer surface stands there too, over
# the bar, rather than below the bar's zone. Read back with xdotool and grim; every wait is
# bounded, and only the processes started here are stopped.
#
#   places_e2e.sh VANTLOW PNG_PROBE
set -u
vantlow=$1
png_probe=$2
. "$(dirname "$0")/../lib/live_run.sh"
require_tools sway swaymsg grim waybar setpriv Xvfb xdotool

copy_vantlow
[ -f "$work/bin/vantlow-wayland.so" ] || fail "no vantlow-wayland.so beside $vantlow"
left=300 top=8 width=48
# All of the meter its background colour: no tick comes in the test's time.
write_settings "$work/bin/vantlow.ini" TimerInterval=3600000 PlotFreeMemory=0 RAS_Enable=0 NDIS_Enable=0 WindowWidth=$width \
    WindowHeight=26 WindowLeftHorizontal=$left WindowTopHorizontal=$top ColorBG=663399
meter_colour=993366  # 0x00BBGGRR 0x663399, written red first
bar_colour=00ff00
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root"
unset VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_X11_OVERRIDE_REDIRECT DISPLAY WAYLAND_DISPLAY

stop() {
    kill -TERM "$1"
    wait_end "$1" 100 || fail "SIGTERM did not end vantlow"
    [ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
}

step='X11'
start_server Xvfb -screen 0 1024x768x24
VANTLOW_VIEW=x11 DISPLAY=$display "$work/bin/vantlow" </dev/null >"$work/x11.out" 2>&1 &
pid=$!
started="$started $pid"
wait_window "$display" "$pid" Vantlow
eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y" = "$left,$top" ] || fail "the X11 window stands at $X,$Y, not at its place $left,$top"
stop "$pid"

step='a bar reserving the top'
start_sway 1024x768
export WAYLAND_DISPLAY="$sway_display"
# waybar on the bottom layer (its default), so the meter's top layer shows over it.
printf '{"layer": "bottom", "position": "top", "height": 42, "exclusive": true, "modules-left": [],
  "modules-center": [], "modules-right": []}\n' >"$work/bar.json"
printf 'window#waybar { background: #%s; }\n' "$bar_colour" >"$work/bar.css"
waybar -c "$work/bar.json" -s "$work/bar.css" </dev/null >"$work/waybar.out" 2>&1 &
started="$started $!"
# The zone is reserved once the workspace starts below the bar.
workspace_top() { swaymsg -t get_workspaces | tr -d ' \n' | sed -n 's/.*"rect":{"x":0,"y":\([0-9]*\),.*/\1/p'; }
zone_reserved() { [ "$(workspace_top)" = 42 ]; }
retry 200 zone_reserved || fail "waybar reserved no zone at the top (workspace at y=$(workspace_top))"

step='Wayland under the bar'
colour_at() { "$png_probe" "$work/shot.png" "$1" | sed -n 2p | cut -d' ' -f2; }
# The meter's top left corner at X,Y: its colour there, and not one pixel above or left.
meter_corner_at() { # X Y
    grim "$work/shot.png" 2>"$work/grim.err" || return 1
    [ "$(colour_at "$1,$2")" = "$meter_colour" ] && [ "$(colour_at "$1,$(($2 - 1))")" != "$meter_colour" ] &&
        [ "$(colour_at "$(($1 - 1)),$2")" != "$meter_colour" ]
}
"$work/bin/vantlow" </dev/null >"$work/wayland.out" 2>&1 &
pid=$!
started="$started $pid"
retry 100 meter_corner_at "$left" "$top" ||
    fail "the meter does not stand at $left,$top (column $left: $("$png_probe" "$work/shot.png" "$left,0-80" | sed 1d | tr '\n' ' '))"
[ "$(colour_at "$left,$((top - 1))")" = "$bar_colour" ] || fail "the bar is not above the meter: was it moved?"
grep -q . "$work/wayland.out" && fail "vantlow said something under sway: $(cat "$work/wayland.out")"
stop "$pid"
echo "the meter stands at its place on X11 and on Wayland under a bar: all checks passed"
