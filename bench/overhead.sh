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
# Last, the tray view: vantlow's three icons in waybar's tray under headless sway (all
# three meters showing, on a fixture machine), measured as vantlow's CPU plus what waybar
# spends on the icons, beside what waybar's own `cpu` and `memory` modules at interval 1
# cost the same kind of bar, over the same seconds. The goal: vantlow's three graphs cost
# the desktop no more than waybar's two numbers.
#
#   bench/overhead.sh            (DURATION=20 WARMUP=5 bench/overhead.sh for a quick look;
#                                 BUILD=DIR measures the vantlow built in DIR, another
#                                 version's, instead of building this one)
#
# Two copies of vantlow cannot run at once for one user (a second start closes the
# first), so the views are measured one after the other. Only the processes this
# script starts are ever signalled.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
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

# A headless sway of its own named $1 (as nobody when this runs as root, which sway needs;
# pixman, no Xwayland), one 640x480 output like the Xvfbs': its pid in $sway, its runtime
# folder in $runtime, its socket's name in $socket (empty when it did not start).
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chmod 711 "$work"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
printf 'xwayland disable\noutput HEADLESS-1 mode 640x480\n' >"$work/sway.config"
chmod 644 "$work/sway.config"
start_sway() {
    local entry
    runtime="$work/runtime.$1"
    mkdir -m 700 "$runtime"
    [[ $(id -u) -eq 0 ]] && chown 65534:65534 "$runtime"
    XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_user[@]}" sway -c "$work/sway.config" >"$work/sway.$1.log" 2>&1 &
    sway=$!
    pids+=("$sway")
    socket=""
    for _ in $(seq 100); do
        for entry in "$runtime"/wayland-*; do
            [[ $entry =~ /wayland-[0-9]+$ ]] && socket=${entry##*/}
        done
        [[ -n $socket ]] && break
        sleep 0.1
    done
}

# 4. The Wayland view under a headless sway of its own.
if [[ -f $work/bin/vantlow-wayland.so ]] && command -v sway >/dev/null; then
    start_xload 4
    start_sway wayland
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

# 5. The tray view: vantlow's three icons in waybar's tray, against waybar's own `cpu` and
# `memory` modules at `interval: 1`. Four bars run at once, each a waybar (as nobody when
# this runs as root) in a headless sway of its own with a session bus of its own, so that
# no bar shows another's items and each bar has its compositor to itself: the tray with
# vantlow's items; the same tray without them; cpu and memory; no module at all. The
# icons cost vantlow plus what the first bar spends over the second; the two numbers cost
# what the third spends over the fourth.
# vantlow reads a fixture machine (VANTLOW_ROOT): memory, a CPU, a PPP link (a RAS
# connection) and a connected wireless adapter, so all three meters show, and a writer
# advances their counters each second as a rising and falling load would. All three
# meters tick each second.
fixture_machine() {
    local root=$work/root entry name index type flags state
    mkdir -p "$root/proc" "$root/home/bench"
    printf 'MemTotal: 4000000 kB\nMemAvailable: 2500000 kB\n' >"$root/proc/meminfo"
    for entry in lo:1:772:0x9:unknown ppp0:2:512:0x10d1:unknown wlan0:3:1:0x1003:up; do
        IFS=: read -r name index type flags state <<<"$entry"
        mkdir -p "$root/sys/class/net/$name/statistics"
        for field in ifindex:"$index" type:"$type" flags:"$flags" operstate:"$state" carrier:1; do
            echo "${field#*:}" >"$root/sys/class/net/$name/${field%%:*}"
        done
        for counter in rx_bytes tx_bytes rx_packets tx_packets; do
            echo 0 >"$root/sys/class/net/$name/statistics/$counter"
        done
    done
    mkdir "$root/sys/class/net/wlan0/phy80211"
    echo 54 >"$root/sys/class/net/wlan0/speed"
    advance_fixture 0
    chmod -R a+rX "$root"
}
# One second of the fixture's load: $1 the second, the counters so far in the globals.
# Each file is replaced whole, so a reader never sees half of one.
busy=0 idle=0 ppp_bytes=0 wlan_packets=0
advance_fixture() {
    local load=$(( $1 * 7 % 100 )) root=$work/root
    busy=$((busy + load)) idle=$((idle + 100 - load))
    ppp_bytes=$((ppp_bytes + 400 * load)) wlan_packets=$((wlan_packets + load))
    printf 'cpu  %d 0 0 %d 0 0 0 0 0 0\ncpu0 %d 0 0 %d 0 0 0 0 0 0\n' "$busy" "$idle" "$busy" "$idle" \
        >"$root/proc/stat.new"
    echo "$ppp_bytes" >"$root/sys/class/net/ppp0/statistics/rx_bytes.new"
    echo $((ppp_bytes / 4)) >"$root/sys/class/net/ppp0/statistics/tx_bytes.new"
    echo "$wlan_packets" >"$root/sys/class/net/wlan0/statistics/rx_packets.new"
    echo $((wlan_packets / 2)) >"$root/sys/class/net/wlan0/statistics/tx_packets.new"
    mv "$root/proc/stat.new" "$root/proc/stat"
    for f in "$root"/sys/class/net/*/statistics/*.new; do mv "$f" "${f%.new}"; done
}

# Starts a waybar named $1 with the modules of JSON $2 in a sway and on a session bus of
# its own; their pids in bar_waybar[$1], bar_sway[$1], bar_bus[$1], the bus's address in
# bar_address[$1], and in bar_runtime[$1] the runtime folder. When a part does not start,
# fails with why in $bar_problem.
declare -A bar_waybar bar_sway bar_bus bar_address bar_runtime
start_bar() {
    start_sway "bar-$1"
    [[ -n $socket ]] || { bar_problem="sway did not start"; return 1; }
    bar_sway[$1]=$sway bar_runtime[$1]=$runtime bar_address[$1]="unix:path=$runtime/bus"
    "${as_user[@]}" dbus-daemon --session --nofork --address="${bar_address[$1]}" --print-address=1 \
        >"$work/bus.$1.log" 2>&1 &
    bar_bus[$1]=$!
    pids+=("$!")
    for _ in $(seq 100); do grep -q unix: "$work/bus.$1.log" && break; sleep 0.1; done
    grep -q unix: "$work/bus.$1.log" || { bar_problem="no session bus: $(head -c 200 "$work/bus.$1.log")"; return 1; }
    printf '{"layer": "top", "position": "top", "height": 34%s}\n' "$2" >"$work/waybar.$1.json"
    chmod 644 "$work/waybar.$1.json"
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" DBUS_SESSION_BUS_ADDRESS="${bar_address[$1]}" \
        HOME="$work/home" NO_AT_BRIDGE=1 "${as_user[@]}" waybar -c "$work/waybar.$1.json" >"$work/waybar.$1.log" 2>&1 &
    bar_waybar[$1]=$!
    pids+=("$!")
    for _ in $(seq 300); do grep -q "Bar configured" "$work/waybar.$1.log" && break; sleep 0.1; done
    grep -q "Bar configured" "$work/waybar.$1.log" || { bar_problem="waybar shows no bar: $(tail -c 300 "$work/waybar.$1.log")"; return 1; }
}

# The items registered with the watcher of bar $1.
tray_items() {
    env DBUS_SESSION_BUS_ADDRESS="${bar_address[$1]}" HOME="$work/home" "${as_user[@]}" gdbus call --session \
        --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
        2>/dev/null | grep -o 'org.kde.StatusNotifierItem-[0-9]*-[0-9]*' | sort -u | wc -l
}

# CPU milliseconds of process $1 between the two readings in cpu_before and cpu_after.
declare -A cpu_before cpu_after
cpu_ms() {
    [[ -n ${cpu_before[$1]:-} && -n ${cpu_after[$1]:-} ]] || return 1
    awk -v a="${cpu_before[$1]}" -v b="${cpu_after[$1]}" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'
}

# The table of the tray row: the four bars, vantlow, and the two costs compared.
tray_row() {
    local bar modules second=1 shown=0 writer vantlow pid
    mkdir -m 755 "$work/home" "$work/tray"
    [[ $(id -u) -eq 0 ]] && chown 65534:65534 "$work/home"
    for bar in icons tray numbers empty; do
        case $bar in
            icons|tray) modules=', "modules-right": ["tray"], "tray": {"icon-size": 22}' ;;
            numbers) modules=', "modules-right": ["cpu", "memory"], "cpu": {"interval": 1}, "memory": {"interval": 1}' ;;
            empty) modules='' ;;
        esac
        start_bar "$bar" "$modules" || { echo "vantlow tray           not measured: the $bar bar: $bar_problem"; return; }
    done

    fixture_machine
    (umask 022; while sleep 1; do advance_fixture $((second++)); done) &
    writer=$!
    pids+=("$writer")
    cp "$work/bin/vantlow" "$work/tray/"
    printf '%s\r\n' TimerInterval=1000 RAS_TimerInterval=1000 NDIS_TimerInterval=1000 |
        iconv -f UTF-8 -t UTF-16LE >"$work/tray/vantlow.ini"
    chmod -R a+rX "$work/tray"
    env -u DISPLAY -u WAYLAND_DISPLAY VANTLOW_VIEW=tray VANTLOW_ROOT="$work/root" HOME=/home/bench \
        XDG_RUNTIME_DIR="${bar_runtime[icons]}" DBUS_SESSION_BUS_ADDRESS="${bar_address[icons]}" \
        "${as_user[@]}" "$work/tray/vantlow" >/dev/null 2>"$work/tray.err" &
    vantlow=$!
    pids+=("$vantlow")
    for _ in $(seq 150); do
        shown=$(tray_items icons)
        [[ $shown -ge 3 ]] && break
        sleep 0.1
    done
    if [[ $shown -eq 0 ]]; then
        echo "vantlow tray           not measured: no icon in waybar's tray: $(head -c 300 "$work/tray.err")"
        return
    fi

    local measured=("$vantlow")
    for bar in icons tray numbers empty; do
        measured+=("${bar_waybar[$bar]}" "${bar_sway[$bar]}" "${bar_bus[$bar]}")
    done
    sleep "$warmup"
    for pid in "${measured[@]}"; do cpu_before[$pid]=$(cpu_ns "$pid"); done
    sleep "$duration"
    for pid in "${measured[@]}"; do cpu_after[$pid]=$(cpu_ns "$pid"); done
    local final
    final=$(tray_items icons)
    [[ $final -lt $shown ]] && shown=$final

    echo
    echo "tray: vantlow's icons in waybar's tray against waybar's cpu and memory modules (interval 1), CPU ms over the same $duration s"
    printf '%-22s %10s %10s %10s %9s %9s\n' "" program server together "vs 2 nums" "peak MiB"
    local -A own server
    for bar in empty numbers tray icons; do
        if ! own[$bar]=$(cpu_ms "${bar_waybar[$bar]}") || ! server[$bar]=$(cpu_ms "${bar_sway[$bar]}"); then
            echo "vantlow tray           not measured: the $bar bar did not run to the end"
            return
        fi
    done
    local program icons_extra numbers_extra
    program=$(cpu_ms "$vantlow") || { echo "vantlow tray           did not run to the end: $(head -c 300 "$work/tray.err")"; return; }
    icons_extra=$(awk -v a="${own[icons]}" -v b="${own[tray]}" 'BEGIN { printf "%.1f", a - b }')
    numbers_extra=$(awk -v a="${own[numbers]}" -v b="${own[empty]}" 'BEGIN { printf "%.1f", a - b }')
    # The bars themselves: waybar's own CPU, its sway's, and waybar's peak.
    local -A label=([empty]="waybar, no module" [numbers]="waybar, cpu+memory" [tray]="waybar, tray alone"
                    [icons]="waybar, tray+vantlow")
    for bar in empty numbers tray icons; do
        awk -v n="${label[$bar]}" -v c="${own[$bar]}" -v s="${server[$bar]}" -v k="$(peak_mib "${bar_waybar[$bar]}")" \
            'BEGIN { printf "%-22s %10.1f %10.1f %10.1f %9s %9.1f\n", n, c, s, c + s, "", k }'
    done
    awk -v n="vantlow tray" -v c="$program" -v k="$(peak_mib "$vantlow")" \
        'BEGIN { printf "%-22s %10.1f %10s %10.1f %9s %9.1f\n", n, c, "-", c, "", k }'
    # The two costs compared: vantlow plus the bar's extra for the icons, and the bar's
    # extra for its two numbers.
    awk -v v="$program" -v i="$icons_extra" -v r="$numbers_extra" -v shown="$shown" 'BEGIN {
        printf "%-22s %10.1f %10.1f %10.1f %9s\n", shown " icons (vantlow+bar)", v, i, v + i,
            (r > 0 ? sprintf("%.0f %%", 100 * (v + i) / r) : "-")
        printf "%-22s %10s %10.1f %10.1f %9s\n", "2 numbers (bar)", "-", r, r, (r > 0 ? "100 %" : "-") }'
    awk -v i="$(cpu_ms "${bar_sway[icons]}")" -v t="$(cpu_ms "${bar_sway[tray]}")" \
        -v a="$(cpu_ms "${bar_bus[icons]}")" -v b="$(cpu_ms "${bar_bus[tray]}")" \
        'BEGIN { printf "(the icons also cost their bar'"'"'s sway %.1f ms and its session bus %.1f ms, not counted above)\n", i - t, a - b }'
    if [[ $shown -lt 3 ]]; then
        echo "(only $shown of vantlow's 3 icons showed: $(tr '\n' ' ' <"$work/tray.err" | head -c 300))"
    fi
    echo "(program: waybar's own CPU, vantlow's for its row; server: the bar's sway; the icons' bar column is"
    echo " the tray bar with vantlow's items less the same bar without them, the numbers' the cpu+memory bar"
    echo " less the bar with no module; vantlow on a fixture machine whose counters move each second, all"
    echo " three meters ticking each second)"
    echo "goal: vantlow's three graphs cost the desktop no more than waybar's two numbers (icons <= 100 %)"
    stop "$vantlow" "$writer"
    for bar in icons tray numbers empty; do stop "${bar_waybar[$bar]}" "${bar_bus[$bar]}" "${bar_sway[$bar]}"; done
}
if command -v sway >/dev/null && command -v waybar >/dev/null && command -v dbus-daemon >/dev/null &&
    command -v gdbus >/dev/null; then
    tray_row
else
    echo "vantlow tray           not measured: sway, waybar, dbus-daemon or gdbus is missing (scripts/install-deps.sh bench)"
fi
