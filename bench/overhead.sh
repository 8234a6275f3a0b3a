#!/usr/bin/env bash
# bench: what the live program costs beside classic X load meters. For DURATION seconds
# (60 by default) at TimerInterval=1000 it runs vantlow headless, then vantlow in the
# terminal view inside a tmux session of its own, each beside `xload -update 1` on an
# Xvfb of its own, then vantlow's X11 view on an Xvfb beside xload and `xosview`, and
# prints the CPU time (user + system) and the peak resident size of each process, read
# from /proc just before it is ended. The goal: vantlow uses at most a quarter of
# xload's CPU time and no more peak memory.
#
#   bench/overhead.sh            (DURATION=10 bench/overhead.sh for a quick look)
#
# Two copies of vantlow cannot run at once for one user (a second start closes the
# first), so the views are measured one after the other. Only the processes this
# script starts are ever signalled.
set -uo pipefail
cd "$(dirname "$0")/.."
duration=${DURATION:-60}

scripts/install-deps.sh bench >/dev/null || exit 1
cmake --preset release >/dev/null && cmake --build --preset release --target vantlow vantlow-x11 >/dev/null || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-overhead-XXXXXX")
pids=()
tmux_socket="vantlow-overhead-$$"
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin"
cp build/release/vantlow build/release/vantlow-x11.so "$work/bin/"
printf 'TimerInterval=1000\r\n' | iconv -f UTF-8 -t UTF-16LE > "$work/bin/vantlow.ini"

# "CPU_SECONDS PEAK_RSS_KIB" of a live process. The CPU time is the scheduler's own count
# in nanoseconds (/proc/PID/schedstat), finer than the clock ticks of /proc/PID/stat.
measure() {
    local ns hwm
    read -r ns _ <"/proc/$1/schedstat" 2>/dev/null || { echo "gone gone"; return; }
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$1/status")
    awk -v n="$ns" -v h="$hwm" 'BEGIN { printf "%.4f %d\n", n / 1e9, h }'
}

# Xvfb of our own on a free display, and xload on it.
start_xload() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    exec 3>&-
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] || { echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(cat "$work/display")" xload -update 1 >/dev/null 2>&1 &
    xload=$!
    pids+=("$xload")
}
stop() { kill -TERM "$@" 2>/dev/null; for pid in "$@"; do wait "$pid" 2>/dev/null; done; }

report() {  # NAME "CPU RSS" beside "CPU RSS" of xload
    local name=$1 own=($2) ref=($3)
    if [[ ${own[0]} == gone ]]; then
        printf '%-22s did not run to the end\n' "$name"
        return
    fi
    printf '%-22s CPU %7.4f s   peak RSS %7.1f MiB\n' "$name" "${own[0]}" "$(awk -v k="${own[1]}" 'BEGIN{print k/1024}')"
    printf '%-22s CPU %7.4f s   peak RSS %7.1f MiB\n' "  beside xload" "${ref[0]}" "$(awk -v k="${ref[1]}" 'BEGIN{print k/1024}')"
    awk -v a="${own[0]}" -v b="${ref[0]}" -v r="${own[1]}" -v s="${ref[1]}" 'BEGIN {
        printf "  CPU time against xload: %s; peak RSS %s that of xload\n",
            (b > 0 ? sprintf("%.0f %%", 100 * a / b) : "xload used none"),
            (r <= s ? "within" : "above") }'
}

echo "overhead over $duration s at TimerInterval=1000 ($(nproc) CPUs)"

# 1. Headless.
start_xload
(unset DISPLAY; VANTLOW_VIEW=none exec "$work/bin/vantlow") &
vantlow=$!
pids+=("$vantlow")
sleep "$duration"
own=$(measure "$vantlow"); ref=$(measure "$xload")
stop "$vantlow" "$xload" "$xvfb"
report "vantlow headless" "$own" "$ref"

# 2. The terminal view, in a tmux session of its own.
start_xload
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 160 -y 50 \
    "env -u DISPLAY VANTLOW_VIEW=terminal $work/bin/vantlow 2>$work/terminal.err; sleep 3600"
sleep 1
vantlow=$(pgrep -P "$(tmux -L "$tmux_socket" list-panes -F '#{pane_pid}')" -x vantlow || true)
if [[ -z $vantlow ]]; then
    echo "vantlow terminal       not measured: $(head -c 200 "$work/terminal.err")"
    stop "$xload" "$xvfb"
else
    sleep "$((duration - 1))"
    own=$(measure "$vantlow"); ref=$(measure "$xload")
    kill -TERM "$vantlow"
    stop "$xload" "$xvfb"
    report "vantlow terminal" "$own" "$ref"
fi

# 3. The X11 view, on the same Xvfb as xload and xosview.
start_xload
display=":$(cat "$work/display")"
# Xvfb has the built-in core font only.
DISPLAY=$display xosview -xrm 'xosview*font: fixed' >/dev/null 2>&1 &
xosview=$!
pids+=("$xosview")
(VANTLOW_VIEW=x11 DISPLAY=$display exec "$work/bin/vantlow" 2>"$work/x11.err") &
vantlow=$!
pids+=("$vantlow")
sleep "$duration"
own=$(measure "$vantlow"); ref=$(measure "$xload"); other=($(measure "$xosview"))
stop "$vantlow" "$xload" "$xosview" "$xvfb"
if [[ $own == "gone gone" ]]; then
    echo "vantlow X11            not measured: $(head -c 200 "$work/x11.err")"
else
    report "vantlow X11" "$own" "$ref"
    if [[ ${other[0]} != gone ]]; then
        printf '%-22s CPU %6.2f s   peak RSS %7.1f MiB\n' "  beside xosview" "${other[0]}" \
            "$(awk -v k="${other[1]}" 'BEGIN{print k/1024}')"
    fi
fi
