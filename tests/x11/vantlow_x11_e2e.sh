#!/bin/sh
# x11: the real vantlow on an X server of the test's own, with X11 as the view it picks by
# itself: its meter is a dock window at its place with its properties, a click opens a
# box (a dialog without minimise and maximise, out of the task list) that Enter closes,
# a changed settings file moves it in the same process, a second start shows its exit
# box and closes the running copy (both exit 0), a SIGKILLed copy does not block the
# next start, SIGTERM exits 0, a screen turned through RandR (Xephyr nested in Xvfb,
# resized) moves the meter to its other place, and a server that ends takes the program
# down with status 0. Every wait is bounded; only the processes started here are ever
# signalled.
#
#   vantlow_x11_e2e.sh VANTLOW [WINDOW_MANAGER]
set -u
vantlow=$1
window_manager=${2:-}
. "$(dirname "$0")/../lib/live_run.sh"
step=setup
fail() {
    echo "FAIL ($step): $*" >&2
    if [ -n "${X11_DEBUG:-}" ]; then
        for w in $(DISPLAY=$outer xdotool search --name Vantlow); do
            DISPLAY=$outer xwininfo -id "$w" | grep -E "xwininfo|Map State|Override" >&2
        done
        DISPLAY=$outer xprop -root _NET_CLIENT_LIST _NET_SUPPORTING_WM_CHECK >&2
    fi
    for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}

# The executable with its settings beside it (places for both orientations), on a
# fixture machine so that nothing depends on this one's interfaces.
copy_vantlow
[ -f "$work/bin/vantlow-x11.so" ] || fail "no vantlow-x11.so beside $vantlow"
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 WindowWidth=48 \
    WindowHeight=26 WindowLeft=100 WindowTop=10 WindowLeftHorizontal=300 WindowTopHorizontal=12
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root"
unset VANTLOW_VIEW VANTLOW_X11_OVERRIDE_REDIRECT WAYLAND_DISPLAY

# Starts a copy of vantlow on display $1; its pid in $pid.
start() {
    DISPLAY=$1 "$work/bin/vantlow" >"$work/vantlow.$2.out" 2>&1 &
    pid=$!
    started="$started $pid"
}
no_window() { ! window_of "$@"; }
place_is() { # display window "X,Y"
    [ "$(DISPLAY=$1 xwininfo -id "$2" | sed -n 's/.*Absolute upper-left [XY]: *//p' | paste -sd, -)" = "$3" ]
}

start_server Xvfb -screen 0 1024x768x24
outer=$display
if [ -n "$window_manager" ]; then
    DISPLAY=$outer "$window_manager" >"$work/wm.out" 2>&1 &
    started="$started $!"
    retry 100 sh -c "DISPLAY=$outer xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" ||
        fail "$window_manager did not start"
    sleep 1  # it announces itself on the root window before it takes map requests
fi

step='first start'
# With DISPLAY reaching a server, the meter is an X11 dock window at its landscape place.
start "$outer" first
first=$pid
wait_window "$outer" "$first" Vantlow
meter=$window
props=$(DISPLAY=$outer xprop -id "$meter")
for want in 'WM_CLASS(STRING) = .*"Dialog"' '_NET_WM_NAME(UTF8_STRING) = "Vantlow"' \
    '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DOCK' '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_ABOVE' \
    '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_TASKBAR' 'WM_PROTOCOLS(ATOM): protocols .*WM_DELETE_WINDOW'; do
    echo "$props" | grep -q "$want" || fail "property missing: $want"
done
place_is "$outer" "$meter" 300,12 || fail "meter not at 300,12"

step='click'
# A click on the meter opens its box; Enter closes it and the meter runs on.
DISPLAY=$outer xdotool mousemove 310 20
sleep 0.1
DISPLAY=$outer xdotool click 1
wait_window "$outer" "$first" "Vantlow Ver.0.32"
retry 50 sh -c "[ \"\$(DISPLAY=$outer xdotool getwindowfocus)\" = $window ]" || fail "the box has no keyboard focus"
# The box is a dialog out of the task list and the pager, with a title and a close button
# but no minimise or maximise (Motif: functions move and close; border, title, menu).
props=$(DISPLAY=$outer xprop -id "$window")
for want in '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_TASKBAR' \
    '_NET_WM_STATE(ATOM) = .*_NET_WM_STATE_SKIP_PAGER' '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0'; do
    echo "$props" | grep -q "$want" || fail "box property missing: $want"
done
# The window manager lets it be moved and closed, not maximised (openbox keeps minimising
# for every dialog, whatever the hints say).
if [ -n "$window_manager" ]; then
    actions=$(echo "$props" | grep '^_NET_WM_ALLOWED_ACTIONS')
    echo "$actions" | grep -q _NET_WM_ACTION_CLOSE || fail "$window_manager does not let the box be closed: $actions"
    echo "$actions" | grep -q _NET_WM_ACTION_MAXIMIZE && fail "$window_manager offers to maximise the box: $actions"
fi
DISPLAY=$outer xdotool key Return
retry 50 no_window "$outer" "$first" "Vantlow Ver.0.32" || fail "Enter left the box open"
kill -0 "$first" 2>/dev/null || fail "the meter ended after its box"

step='settings changed'
# A changed settings file restarts the program in place: the same process puts its meter
# at the new place, on a connection of its own.
cp "$work/bin/vantlow.ini" "$work/vantlow.ini.before"
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 WindowWidth=48 \
    WindowHeight=26 WindowLeft=100 WindowTop=10 WindowLeftHorizontal=320 WindowTopHorizontal=40
at() { window=$(window_of "$outer" "$first" Vantlow) && place_is "$outer" "$window" "$1"; }
retry 100 at 320,40 || fail "the meter did not move to the new place 320,40"
kill -0 "$first" 2>/dev/null || fail "the copy ended instead of restarting"
# And back, as an editor saves: a new file renamed over it.
cp "$work/vantlow.ini.before" "$work/bin/vantlow.ini.new"
mv "$work/bin/vantlow.ini.new" "$work/bin/vantlow.ini"
retry 100 at 300,12 || fail "the meter did not move back to 300,12"
kill -0 "$first" 2>/dev/null || fail "the copy ended instead of restarting"

step='second start'
# A second start shows its exit box as an X11 dialog, then closes the running copy.
start "$outer" second
second_start_closes "$outer" "$pid" "$first"

step='SIGKILL and SIGTERM'
# A SIGKILLed copy does not block the next start; SIGTERM ends a copy with status 0.
start "$outer" killed
wait_window "$outer" "$pid" Vantlow
kill -KILL "$pid"
wait_end "$pid" 50
start "$outer" after
wait_window "$outer" "$pid" Vantlow
kill -TERM "$pid"
wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"

step='screen turn'
# The screen turns: Xephyr's screen follows its window's size through RandR.
export DISPLAY="$outer"
start_server Xephyr -resizeable -screen 480x640
inner=$display
nested=$server
retry 100 sh -c "DISPLAY=$outer xdotool search --class Xephyr" || fail "no Xephyr window"
start "$inner" turned
turned=$pid
wait_window "$inner" "$turned" Vantlow
place_is "$inner" "$window" 100,10 || fail "meter not at its portrait place 100,10"
for turn in "640 480 300,12" "480 640 100,10"; do
    set -- $turn
    DISPLAY=$outer xdotool search --class Xephyr windowsize %@ "$1" "$2"
    retry 100 place_is "$inner" "$window" "$3" || fail "meter not at $3 on a ${1}x$2 screen"
done

step='lost server'
# The server ends: the program closes itself and exits 0.
kill -TERM "$nested"
wait_end "$turned" 100 || fail "vantlow outlived its X server"
[ "$status" -eq 0 ] || fail "a lost server gave status $status"
echo "vantlow on X11: all checks passed"
