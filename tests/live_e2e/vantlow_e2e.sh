#!/bin/sh
# live_e2e: the real vantlow executable, headless, on a fixture machine: it starts and
# runs, a second start closes the running copy (both exit 0), a copy killed with SIGKILL
# does not block the next start, and SIGTERM ends it with exit status 0. Every wait is
# bounded; only the processes started here are ever signalled.
#
#   vantlow_e2e.sh VANTLOW
set -u
vantlow=$1
. "$(dirname "$0")/../lib/live_run.sh"

# A copied executable with its settings file beside it, and a fixture /proc and /sys.
copy_vantlow
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0
fixture_root "$work/root"

export VANTLOW_VIEW=none VANTLOW_ROOT="$work/root"
unset DISPLAY WAYLAND_DISPLAY

# Starts a copy in the background; its pid in $pid, its snapshot in $work/NAME.png.
start() {
    VANTLOW_SNAPSHOT="$work/$1.png" "$work/bin/vantlow" >"$work/$1.out" 2>&1 &
    pid=$!
    started="$started $pid"
}
# Waits up to ten seconds for a file to appear.
wait_file() {
    n=0
    while [ ! -s "$1" ]; do
        n=$((n + 1))
        [ "$n" -gt 100 ] && return 1
        sleep 0.1
    done
}

# It starts, paints its meter, and keeps running.
start first; first=$pid
wait_file "$work/first.png" || fail "the first copy drew nothing: $(cat "$work/first.out")"
sleep 0.5
kill -0 "$first" 2>/dev/null || fail "the first copy ended by itself: $(cat "$work/first.out")"

# A second start answers the exit box and closes the running copy; both exit 0.
start second; second=$pid
wait_end "$second" 100 || fail "the second copy kept running"
[ "$status" -eq 0 ] || fail "the second copy exited $status: $(cat "$work/second.out")"
wait_end "$first" 100 || fail "the second start did not close the running copy"
[ "$status" -eq 0 ] || fail "the closed copy exited $status: $(cat "$work/first.out")"

# A copy killed with SIGKILL leaves nothing behind that blocks the next start.
start killed; killed=$pid
wait_file "$work/killed.png" || fail "the copy to kill drew nothing"
kill -KILL "$killed"
wait_end "$killed" 100 || fail "the killed copy did not end"
start after; after=$pid
wait_file "$work/after.png" || fail "the start after a killed copy drew nothing: $(cat "$work/after.out")"
sleep 0.5
kill -0 "$after" 2>/dev/null || fail "the start after a killed copy did not keep running: $(cat "$work/after.out")"

# SIGTERM ends it through its own close path, with status 0; so do SIGINT and SIGHUP.
for signal in TERM INT HUP; do
    if [ "$signal" != TERM ]; then
        start "by$signal"; after=$pid
        wait_file "$work/by$signal.png" || fail "the copy for SIG$signal drew nothing"
    fi
    kill -"$signal" "$after"
    wait_end "$after" 100 || fail "SIG$signal did not end the program"
    [ "$status" -eq 0 ] || fail "SIG$signal: exit status $status: $(cat "$work/after.out" 2>/dev/null)"
done
echo "vantlow live end-to-end: ok"
