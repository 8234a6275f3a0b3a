# tests/lib: what the scripts that run the real vantlow share, sourced after `vantlow`
# is set: a scratch folder ($work) removed at exit, the processes they started ($started)
# killed at exit and never any other, a copy of the executable with its X11 module, and
# bounded waits. A script may define its own fail() after sourcing this.
work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-run-XXXXXX") || exit 1
started=""
cleanup() {
    for pid in $started; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The executable in $work/bin, with the X11 view's module that it loads from its own folder
# when that was built beside it.
copy_vantlow() {
    mkdir -p "$work/bin" || fail "cannot make $work/bin"
    cp "$vantlow" "$work/bin/vantlow" || fail "cannot copy $vantlow"
    module="$(dirname "$vantlow")/vantlow-x11.so"
    if [ -f "$module" ]; then cp "$module" "$work/bin/" || fail "cannot copy $module"; fi
}

# Waits up to $2 tenths of a second for process $1 to end; its status in $status.
wait_end() {
    n=0
    while kill -0 "$1" 2>/dev/null; do
        n=$((n + 1))
        [ "$n" -gt "$2" ] && return 1
        sleep 0.1
    done
    wait "$1"
    status=$?
    return 0
}
