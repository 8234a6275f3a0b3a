#!/bin/sh
# live_e2e: one copy of the real vantlow per user and screen: copies on two X displays
# both run; a start on one display, however DISPLAY spells it, shows its exit box there
# and closes that display's copy only; a copy in a terminal (tmux) runs beside an X11 copy
# and leaves it alone, and so does a copy in another terminal; an X11 view whose module
# cannot be loaded falls back with one line naming the path it tried. Every wait is
# bounded; only the processes started here (and the test's own tmux server) are signalled.
#
#   screens_e2e.sh VANTLOW
set -u
vantlow=$1
. "$(dirname "$0")/../lib/live_run.sh"
require_tools Xvfb xdotool tmux
step=setup
tmux_server="vantlow-screens-$$"
trap 'tmux -L "$tmux_server" kill-server 2>/dev/null; cleanup' EXIT

copy_vantlow
[ -f "$work/bin/vantlow-x11.so" ] || [ -f "$work/lib/vantlow/vantlow-x11.so" ] || fail "no vantlow-x11.so with $vantlow"
fixture_root "$work/root"
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 WindowLeft=100 WindowTop=10 \
    WindowLeftHorizontal=100 WindowTopHorizontal=10
export HOME="$work/home" VANTLOW_ROOT="$work/root"
unset VANTLOW_VIEW VANTLOW_X11_OVERRIDE_REDIRECT XDG_CONFIG_HOME WAYLAND_DISPLAY

# Starts a copy of vantlow ($3, by default the copy in $work/bin) on display $1, named
# $2; its pid in $pid.
start() {
    DISPLAY=$1 "${3:-$work/bin/vantlow}" </dev/null >"$work/$2.out" 2>"$work/$2.err" &
    pid=$!
    started="$started $pid"
}
running() { alive "$1"; }

start_server Xvfb -screen 0 800x600x24
first_display=$display
start_server Xvfb -screen 0 800x600x24
second_display=$display

step='two displays'
start "$first_display" on_first
on_first=$pid
wait_window "$first_display" "$on_first" Vantlow
start "$second_display" on_second
on_second=$pid
wait_window "$second_display" "$on_second" Vantlow
sleep 0.5
running "$on_first" || fail "the copy on the first display ended when one started on the second"
window_of "$second_display" "$on_second" "Vantlow Ver.0.32" >/dev/null && fail "an exit box on the second display"

step='a second start on one display'
# "unix:N.0" is the first display spelled otherwise: its copy is asked to close.
number=${first_display#:}
start "unix:$number.0" again
second_start_closes "$first_display" "$pid" "$on_first"
running "$on_second" || fail "the second display's copy closed too"

step='terminals beside an X11 copy'
# With DISPLAY naming the second display, but in the terminal view: a screen of its own.
cat >"$work/pane.sh" <<PANE
echo \$\$ >"$work/\$1.pid"
DISPLAY=$second_display VANTLOW_VIEW=terminal VANTLOW_SCREEN=480x640 HOME="$HOME" VANTLOW_ROOT="$VANTLOW_ROOT" \
    exec "$work/bin/vantlow" 2>"$work/\$1.err"
PANE
printf 'set -g status off\n' >"$work/tmux.conf"
tmux -L "$tmux_server" -f "$work/tmux.conf" new-session -d -x 100 -y 40 -s one "sh $work/pane.sh one" ||
    fail "tmux does not start"
tmux -L "$tmux_server" new-session -d -x 100 -y 40 -s two "sh $work/pane.sh two" || fail "no second tmux session"
retry 50 test -s "$work/one.pid" || fail "the first terminal copy did not start"
retry 50 test -s "$work/two.pid" || fail "the second terminal copy did not start"
terminal_one=$(cat "$work/one.pid")
terminal_two=$(cat "$work/two.pid")
started="$started $terminal_one $terminal_two"
has_meter() { tmux -L "$tmux_server" capture-pane -p -t "$1" | grep -q '▀'; }
retry 100 has_meter one || fail "no meter in the first terminal"
retry 100 has_meter two || fail "no meter in the second terminal"
sleep 0.5
running "$terminal_one" || fail "the first terminal copy ended"
running "$terminal_two" || fail "the second terminal copy ended"
running "$on_second" || fail "a terminal copy closed the X11 copy"
window_of "$second_display" "$on_second" "Vantlow Ver.0.32" >/dev/null && fail "an exit box on the X display"
tmux -L "$tmux_server" capture-pane -p -t one | grep -q "Exit" && fail "an exit box in the terminal"
for copy in "$terminal_one" "$terminal_two" "$on_second"; do
    kill -TERM "$copy"
    wait_end "$copy" 100 || fail "SIGTERM did not end copy $copy"
done

step='a module that cannot be loaded'
# The executable alone, with DISPLAY reaching a server: one line naming the module's path.
mkdir -p "$work/alone/bin"
cp "$work/bin/vantlow" "$work/alone/bin/vantlow"
write_settings "$work/alone/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0
start "$first_display" alone "$work/alone/bin/vantlow"
alone=$pid
sleep 1
running "$alone" || fail "the copy without its module did not run headless"
[ "$(grep -c . "$work/alone.err")" -eq 1 ] || fail "not one line for the module"
grep -q "vantlow-x11.so.*headless" "$work/alone.err" || fail "the line names no module path or fallback"
kill -TERM "$alone"
wait_end "$alone" 100 || fail "SIGTERM did not end the copy without its module"
rm -f "$work"/*.err
echo "vantlow on several screens: all checks passed"
