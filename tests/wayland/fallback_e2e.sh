#!/bin/sh
# wayland: vantlow on a compositor without layer-shell (a bare one of the test's own, as
# GNOME offers none): with DISPLAY reaching an X server too, it shows its meter on X11 (as
# through Xwayland) and says why in one line; asked for the Wayland view, it fails with
# the reason and status 2; with no X server and no terminal it runs headless, saying both
# reasons in one line.
#
#   fallback_e2e.sh VANTLOW BARE_COMPOSITOR
set -u
vantlow=$1
bare_compositor=$2
. "$(dirname "$0")/../lib/live_run.sh"

copy_vantlow
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root"
unset VANTLOW_VIEW VANTLOW_X11_OVERRIDE_REDIRECT

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-bare
"$bare_compositor" wayland-bare >"$work/bare.out" 2>&1 &
started="$started $!"
retry 100 grep -q ready "$work/bare.out" || fail "the bare compositor did not start"
start_server Xvfb -screen 0 1024x768x24

step='X11 instead'
DISPLAY=$display "$work/bin/vantlow" >"$work/x11.out" 2>"$work/x11.err" </dev/null &
pid=$!
started="$started $pid"
retry 200 window_of "$display" "$pid" Vantlow || fail "no meter on X11"
[ "$(wc -l <"$work/x11.err")" -eq 1 ] || fail "not one line on standard error"
grep -q "no layer-shell.*using the X11 view instead" "$work/x11.err" || fail "the line does not say why and what runs"
kill -TERM "$pid"
wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"

step='Wayland asked for'
VANTLOW_VIEW=wayland DISPLAY=$display timeout 20 "$work/bin/vantlow" >"$work/asked.out" 2>"$work/asked.err" </dev/null
status=$?
[ "$status" -eq 2 ] || fail "VANTLOW_VIEW=wayland without layer-shell exited with $status, not 2"
grep -q "no layer-shell (zwlr_layer_shell_v1)" "$work/asked.err" || fail "the error does not name layer-shell"

step='headless'
env -u DISPLAY "$work/bin/vantlow" >"$work/none.out" 2>"$work/none.err" </dev/null &
pid=$!
started="$started $pid"
retry 100 grep -q headless "$work/none.err" || fail "no line about running headless"
grep -q "no layer-shell.*DISPLAY is not set.*not a terminal.*headless" "$work/none.err" || fail "the line does not say why"
kill -TERM "$pid"
wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
echo "vantlow without layer-shell: all checks passed"
