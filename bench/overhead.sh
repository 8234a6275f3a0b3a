#!/usr/bin/env bash
# bench: what the live program costs in a steady state beside the classic X load meter.
# At TimerInterval=1000 it runs vantlow headless, then in the terminal view inside a tmux
# server of its own, then in the X11 view on an Xvfb of its own, then in the Wayland view
# under a headless sway of its own, each side by side with `xload -update 1` on another
# Xvfb (and the X11 view also beside `xosview` on a third).
# After WARMUP seconds (20 by default: start-up is paid once and left out) it counts for
# DURATION seconds (120 by default) the CPU time (user + system) of each program and of
# its display server (the X server; tmux's server for the terminal view; sway for the
# Wayland view; none headless),
# and prints each beside xload's over the same seconds, with each program's peak
# resident size. The goal: every view's steady cost, the program plus its display
# server, at most xload's.
#
#   bench/overhead.sh            (DURATION=20 WARMUP=5 bench/overhead.sh for a quick look;
#                                 BUILD=DIR measures the vantlow built in DIR, another
#                                 version's, instead of building this one)
#
# Two copies of vantlow cannot run at once for one user (a second start closes the
# first), so the views are measured one after the other. Only the processes this
# script starts are ever signalled.
set -uo pipefail
cd "$(dirname "$0")/.."
duration=${DURATION:-120}
warmup=${WARMUP:-20}

build=${BUILD:-}
scripts/install-deps.sh bench >/dev/null || exit 1
if [[ -z $build ]]; then
    build=build/release
    cmake --preset release >/dev/null && cmake --build --preset release --target vantlow vantlow-x11 vantlow-wayland >/dev/null || exit 1
fi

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
cp "$build/vantlow" "$build/vantlow-x11.so" "$work/bin/" || exit 1
cp "$build/vantlow-wayland.so" "$work/bin/" 2>/dev/null  # measured when it was built
printf 'TimerInterval=1000\r\n' | iconv -f UTF-8 -t UTF-16LE > "$work/bin/vantlow.ini"

# CPU nanoseconds of a live process: the scheduler's own count (/proc/PID/schedstat),
# finer than the clock ticks of /proc/PID/stat. Nothing when it is gone.
cpu_ns() { local ns; read -r ns _ <"/proc/$1/schedstat" 2>/dev/null && echo "$ns"; }
peak_mib() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null; }
stop() { kill -TERM "$@" 2>/dev/null; for p in "$@"; do wait "$p" 2>/dev/null; done; }

# An Xvfb of our own on a free display: its pid in $xvfb, its name in $display.
start_xvfb() {
    exec 3>"$work/display.$1"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 >"$work/xvfb.$1.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    exec 3>&-
    for _ in $(seq 100); do [[ -s $work/display.$1 ]] && break; sleep 0.1; done
    [[ -s $work/display.$1 ]] || { echo "Xvfb did not start" >&2; exit 1; }
    display=":$(cat "$work/display.$1")"
}

# Counts NAME=CLIENT_PID:SERVER_PID... (SERVER_PID may be empty) over the steady seconds
# and prints a row for each; the first is vantlow's view, the second xload.
measure() {
    local entry name pair client server a_c a_s b_c b_s
    declare -A before
    sleep "$warmup"
    for entry in "$@"; do
        pair=${entry#*=}
        before[$entry]="$(cpu_ns "${pair%%:*}") $( [[ -n ${pair#*:} ]] && cpu_ns "${pair#*:}")"
    done
    sleep "$duration"
    local rows=() reference=""
    for entry in "$@"; do
        name=${entry%%=*} pair=${entry#*=} client=${pair%%:*} server=${pair#*:}
        read -r a_c a_s <<<"${before[$entry]}"
        b_c=$(cpu_ns "$client")
        b_s=$( [[ -n $server ]] && cpu_ns "$server")
        if [[ -z $a_c || -z $b_c ]]; then
            rows+=("$(printf '%-22s did not run to the end' "$name")")
            continue
        fi
        local c s
        c=$(awk -v a="$a_c" -v b="$b_c" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
        s=$( [[ -n $server && -n $a_s && -n $b_s ]] && awk -v a="$a_s" -v b="$b_s" 'BEGIN { printf "%.1f", (b - a) / 1e6 }' || echo "")
        [[ $name == xload ]] && reference=$(awk -v c="$c" -v s="${s:-0}" 'BEGIN { print c + s }')
        rows+=("$name|$c|$s|$(peak_mib "$client")")
    done
    for row in "${rows[@]}"; do
        [[ $row == *"|"* ]] || { echo "$row"; continue; }
        IFS='|' read -r name c s peak <<<"$row"
        awk -v n="$name" -v c="$c" -v s="$s" -v r="$reference" -v k="$peak" 'BEGIN {
            t = c + (s == "" ? 0 : s)
            printf "%-22s %10.1f %10s %10.1f %9s %9.1f\n", n, c, (s == "" ? "-" : sprintf("%.1f", s)), t,
                (r > 0 ? sprintf("%.0f %%", 100 * t / r) : "-"), k }'
    done
}

echo "steady state: CPU ms over $duration s after $warmup s of warm-up, TimerInterval=1000 ($(nproc) CPUs)"
printf '%-22s %10s %10s %10s %9s %9s\n' "" program server together "vs xload" "peak MiB"

# xload on an Xvfb of its own: its pid in $xload, its server's in $xload_server.
start_xload() {
    start_xvfb "xload$1"
    xload_server=$xvfb
    DISPLAY=$display xload -update 1 >/dev/null 2>&1 &
    xload=$!
    pids+=("$xload")
}

# 1. Headless: no display server.
start_xload 1
(unset DISPLAY; VANTLOW_VIEW=none exec "$work/bin/vantlow" 2>"$work/headless.err") &
vantlow=$!
pids+=("$vantlow")
measure "vantlow headless=$vantlow:" "xload=$xload:$xload_server"
stop "$vantlow" "$xload" "$xload_server"

# 2. The terminal view in a tmux server of its own, which plays its display server.
start_xload 2
tmux -L "$tmux_socket" -f /dev/null new-session -d -x 160 -y 50 \
    "env -u DISPLAY VANTLOW_VIEW=terminal $work/bin/vantlow 2>$work/terminal.err; sleep 3600"
tmux_server=$(tmux -L "$tmux_socket" display -p '#{pid}')
vantlow=""
for _ in $(seq 50); do
    vantlow=$(pgrep -P "$(tmux -L "$tmux_socket" list-panes -F '#{pane_pid}')" -x vantlow) && break
    sleep 0.1
done
if [[ -z $vantlow ]]; then
    echo "vantlow terminal       not measured: $(head -c 200 "$work/terminal.err")"
else
    measure "vantlow terminal=$vantlow:$tmux_server" "xload=$xload:$xload_server"
    kill -TERM "$vantlow"
fi
stop "$xload" "$xload_server"
tmux -L "$tmux_socket" kill-server 2>/dev/null

# 3. The X11 view on an Xvfb of its own, beside xload and xosview on theirs.
start_xload 3
start_xvfb xosview
xosview_server=$xvfb
# Xvfb has the built-in core font only.
DISPLAY=$display xosview -xrm 'xosview*font: fixed' >/dev/null 2>&1 &
xosview=$!
pids+=("$xosview")
start_xvfb x11
x11_server=$xvfb
(VANTLOW_VIEW=x11 DISPLAY=$display exec "$work/bin/vantlow" 2>"$work/x11.err") &
vantlow=$!
pids+=("$vantlow")
measure "vantlow X11=$vantlow:$x11_server" "xload=$xload:$xload_server" "xosview=$xosview:$xosview_server"
stop "$vantlow" "$x11_server" "$xload" "$xload_server" "$xosview" "$xosview_server"

# 4. The Wayland view under a headless sway of its own (as nobody, which sway needs when
# this runs as root; pixman, no Xwayland), a 640x480 output like the Xvfbs'.
if [[ -f $work/bin/vantlow-wayland.so ]] && command -v sway >/dev/null; then
    start_xload 4
    runtime="$work/runtime"
    mkdir -m 700 "$runtime"
    printf 'xwayland disable\noutput HEADLESS-1 mode 640x480\n' >"$work/sway.config"
    chmod 644 "$work/sway.config"
    as_user=()
    if [[ $(id -u) -eq 0 ]]; then
        chmod 711 "$work"
        chown 65534:65534 "$runtime"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
    sway=$!
    pids+=("$sway")
    socket=""
    for _ in $(seq 100); do
        socket=$(ls "$runtime" 2>/dev/null | grep -m 1 '^wayland-[0-9]*$') && break
        sleep 0.1
    done
    if [[ -z $socket ]]; then
        echo "vantlow Wayland        not measured: sway did not start"
    else
        # A headless sway draws its output even with no client: its own cost first, so the
        # Wayland row's server column can be read against it.
        measure "sway alone=$sway:" "xload=$xload:$xload_server"
        (unset DISPLAY; VANTLOW_VIEW=wayland XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket \
            exec "$work/bin/vantlow" 2>"$work/wayland.err") &
        vantlow=$!
        pids+=("$vantlow")
        measure "vantlow Wayland=$vantlow:$sway" "xload=$xload:$xload_server"
        stop "$vantlow"
    fi
    stop "$sway" "$xload" "$xload_server"
fi
echo "(server: each X client's own X server; tmux's server for the terminal view; sway for the Wayland view)"
