#!/bin/sh
# tests/terminal: the real vantlow in the terminal view, inside a tmux server of the
# test's own: the meter is drawn in 24-bit colour, a mouse click made through an attached
# tmux client opens the memory box, Enter closes it, a changed settings file restarts it
# in place, and SIGTERM ends the program with exit code 0 and the terminal as it was
# (main screen, cursor shown, no mouse reports, the same line modes); then, started
# without an X server (or with no Wayland compositor where WAYLAND_DISPLAY says), its
# fallback line shows in the last rows beside the quit keys, q and Escape each end it
# with exit code 0, and the line stays on the terminal.
# Usage: tmux_test.sh VANTLOW
set -u
vantlow=$1
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/install-deps.sh test)"; exit 1; }
command -v script >/dev/null || { echo "script (util-linux) is not installed"; exit 1; }

work=$(mktemp -d)
server="vantlow-test-$$"
client_pid=""
cleanup() {
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -s "$work/pid" ] && kill -KILL "$(cat "$work/pid")" 2>/dev/null
    tmux -L "$server" kill-server 2>/dev/null
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- pane:"
    tmux -L "$server" capture-pane -p -t meter 2>/dev/null
    echo "--- vantlow's errors:"
    cat "$work/stderr" 2>/dev/null
    exit 1
}
# Runs a check up to `tries` times, a tenth of a second apart.
eventually() {
    tries=$1
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        tries=$((tries - 1))
        sleep 0.1
    done
    return 1
}
capture() { tmux -L "$server" capture-pane -e -p -t meter; }

# The real /proc and /sys, through a root of the test's own: this copy has a
# single-instance scope of its own and closes no other copy on the machine. Its home is
# the test's, so the user's own settings play no part.
ln -s / "$work/root"
# The pane records the line modes before and after, and the exit status.
cat >"$work/run.sh" <<RUN
stty -g >"$work/modes.before"
exec 3<&0
HOME="$work" VANTLOW_VIEW=terminal VANTLOW_SCREEN=480x640 VANTLOW_ROOT="$work/root" "$vantlow" 0<&3 2>"$work/stderr" &
echo \$! >"$work/pid"
wait \$!
echo \$? >"$work/rc"
stty -g >"$work/modes.after"
exec sleep 600
RUN
printf 'set -g status off\nset -g mouse on\n' >"$work/tmux.conf"
tmux -L "$server" -f "$work/tmux.conf" new-session -d -x 100 -y 40 -s meter "sh $work/run.sh" ||
    fail "tmux does not start"

# The meter: half blocks in 24-bit colours, its black background and its live colours.
has_meter() { capture | grep -q "$(printf '\033')\[38;2;0;0;0m$(printf '\033')\[48;2;0;0;0m▀▀▀▀▀▀▀▀"; }
eventually 100 has_meter || fail "no meter cells in 24-bit colour"
has_colour() { capture | grep '▀' | grep -Eq '[34]8;2;([1-9][0-9]*;[0-9]+;[0-9]+|[0-9]+;[1-9][0-9]*;[0-9]+|[0-9]+;[0-9]+;[1-9][0-9]*)m'; }
eventually 100 has_colour || fail "the meter draws nothing but its background"
[ "$(tmux -L "$server" display -p -t meter '#{alternate_on}#{cursor_flag}#{mouse_sgr_flag}')" = 101 ] ||
    fail "the view did not take the alternate screen, hide the cursor and ask for SGR mouse reports"

# A click as a user makes it: a tmux client attached on a terminal of its own gets the
# mouse report, and tmux hands it to the pane only because the view asked for reports.
mkfifo "$work/keys"
script -q -f -c "stty rows 40 cols 100; exec tmux -L $server attach -t meter" /dev/null <"$work/keys" >/dev/null 2>&1 &
client_pid=$!
exec 4<>"$work/keys"  # read-write: the open never waits for the reader
attached() { [ -n "$(tmux -L "$server" list-clients -t meter)" ]; }
eventually 50 attached || fail "the tmux client did not attach"
printf '\033[<0;3;2M\033[<0;3;2m' >&4
box_open() { capture | grep -q 'Memory Free'; }
eventually 100 box_open || fail "a click on the meter did not open the memory box"
capture | grep -q '\[ OK \]' || fail "the box has no OK button"

tmux -L "$server" send-keys -t meter Enter
box_closed() { ! box_open; }
eventually 100 box_closed || fail "Enter did not close the box"
has_meter || fail "the meter is gone after the box"

# A changed settings file restarts the program in place: the same process draws the
# meter red, and the terminal is still given back whole at the end.
mkdir -p "$work/.config/vantlow"
printf 'ColorBG=0000FF\r\n' | iconv -f UTF-8 -t UTF-16LE >"$work/.config/vantlow/vantlow.ini"
# A row of background cells in red: a busy machine's graph may hold red bars of its own.
red_meter() { capture | grep -q "$(printf '\033')\[38;2;255;0;0m$(printf '\033')\[48;2;255;0;0m▀▀▀▀▀▀▀▀"; }
eventually 100 red_meter || fail "the settings file's change did not reach the running copy"
kill -0 "$(cat "$work/pid")" 2>/dev/null && [ ! -s "$work/rc" ] || fail "the copy ended instead of restarting"
grep -q "changed: restarting" "$work/stderr" || fail "the restart was not said"
: >"$work/stderr"

kill -TERM "$(cat "$work/pid")"
ended() { [ -s "$work/rc" ] && [ -s "$work/modes.after" ]; }
eventually 100 ended || fail "SIGTERM did not end vantlow"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc") after SIGTERM"
state=$(tmux -L "$server" display -p -t meter '#{alternate_on} #{cursor_flag} #{mouse_any_flag}#{mouse_standard_flag}#{mouse_sgr_flag}')
[ "$state" = "0 1 000" ] || fail "terminal not restored (alternate screen, cursor, mouse: $state)"
cmp -s "$work/modes.before" "$work/modes.after" || fail "line modes not restored"
[ -s "$work/stderr" ] && fail "vantlow wrote errors"
exec 4>&-

# With DISPLAY naming no server, or WAYLAND_DISPLAY naming no compositor and no DISPLAY,
# and standard error on the pane: the fallback to the terminal with why the display was
# left, and any line after it, shows in the last rows beside the quit keys; q (in the
# first) and Escape (in the second) close the program as Ctrl-C does, and the fallback's
# line stays on the terminal's main screen after it.
stale=4000
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do stale=$((stale + 1)); done
no_compositor=none  # in a runtime folder of the test's own
for key in q Escape; do
    if [ "$key" = q ]; then
        environment="DISPLAY=:$stale"
        fallback="vantlow: no X server answers at DISPLAY=:$stale; using the terminal view instead"
    else
        environment="XDG_RUNTIME_DIR=$work WAYLAND_DISPLAY=$no_compositor"
        fallback="vantlow: no Wayland compositor answers at WAYLAND_DISPLAY=$no_compositor; using the terminal view instead"
    fi
    cat >"$work/$key.sh" <<RUN
exec 3<&0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" VANTLOW_SCREEN=480x640 VANTLOW_ROOT="$work/root" $environment "$vantlow" 0<&3 &
echo \$! >"$work/$key.pid"
wait \$!
echo \$? >"$work/$key.rc"
exec sleep 600
RUN
    tmux -L "$server" new-session -d -x 100 -y 40 -s "$key" "sh $work/$key.sh" || fail "no tmux session for $key"
    last_rows() { tmux -L "$server" capture-pane -p -t "$key" | tail -n 3; }
    # The rows may cut a long line short: its reason, before the semicolon, shows whole.
    says_keys() { last_rows | tail -n 1 | grep -q '^vantlow: .*  q or Esc: quit$' && last_rows | grep -q "^${fallback%%;*};"; }
    eventually 100 says_keys || fail "the last rows show no fallback and no quit keys: '$(last_rows)'"
    tmux -L "$server" send-keys -t "$key" "$key"
    quit() { [ -s "$work/$key.rc" ]; }
    eventually 100 quit || fail "$key did not close vantlow"
    [ "$(cat "$work/$key.rc")" = 0 ] || fail "exit code $(cat "$work/$key.rc") after $key"
    [ "$(tmux -L "$server" display -p -t "$key" '#{alternate_on}')" = 0 ] || fail "$key left the alternate screen on"
    tmux -L "$server" capture-pane -p -t "$key" | grep -qxF "$fallback" ||
        fail "after $key the terminal does not show '$fallback': $(tmux -L "$server" capture-pane -p -t "$key")"
done
echo "PASS"
