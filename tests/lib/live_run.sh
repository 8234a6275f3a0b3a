# tests/lib: what the scripts that run the real vantlow share, sourced after `vantlow`
# is set: a scratch folder ($work) removed at exit, the processes they started ($started)
# killed at exit and never any other, a copy of the executable with its X11 module, a
# fixture machine, settings files, bounded waits, X servers with their windows, and a
# headless sway. A script names what it is doing in $step, which a failure reports with the
# last lines of every output it kept; it may define its own fail() after sourcing this.
work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-run-XXXXXX") || exit 1
started=""
cleanup() {
    for pid in $started; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
step=setup
fail() {
    echo "FAIL ($step): $*" >&2
    for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }; done
    exit 1
}
# Every tool named, or a failure naming the first one missing.
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh test)"
    done
}

# The executable in $work/bin, with the view modules (X11, Wayland) where it finds them:
# beside it, as a build tree has them, or in lib/vantlow beside bin, as an installed or
# unpacked tree has them.
copy_vantlow() {
    mkdir -p "$work/bin" || fail "cannot make $work/bin"
    cp "$vantlow" "$work/bin/vantlow" || fail "cannot copy $vantlow"
    folder=$(dirname "$vantlow")
    for module in vantlow-x11.so vantlow-wayland.so; do
        if [ -f "$folder/$module" ]; then
            cp "$folder/$module" "$work/bin/" || fail "cannot copy $folder/$module"
        elif [ -f "$folder/../lib/vantlow/$module" ]; then
            mkdir -p "$work/lib/vantlow" && cp "$folder/../lib/vantlow/$module" "$work/lib/vantlow/" ||
                fail "cannot copy $folder/../lib/vantlow/$module"
        fi
    done
}

# Whether process $1 is still running: a process that has exited but that its parent
# has not reaped yet (a copy in a tmux pane, say) has ended.
alive() {
    kill -0 "$1" 2>/dev/null || return 1
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to $2 tenths of a second for process $1 to end; its status in $status (127
# for a process that is not a child of this shell).
wait_end() {
    n=0
    while alive "$1"; do
        n=$((n + 1))
        [ "$n" -gt "$2" ] && return 1
        sleep 0.1
    done
    wait "$1" 2>/dev/null
    status=$?
    return 0
}

# The interfaces of a fixture machine below $1: loopback, and a wireless adapter that is
# down, so the network meter has one to follow and nothing is said of its absence.
fixture_links() {
    mkdir -p "$1/sys/class/net/lo/statistics" "$1/sys/class/net/wlan0/statistics" \
        "$1/sys/class/net/wlan0/phy80211" || fail "cannot make the interfaces below $1"
    for f in ifindex:1 type:772 flags:0x9 operstate:unknown carrier:1; do
        echo "${f#*:}" > "$1/sys/class/net/lo/${f%%:*}"
    done
    for f in ifindex:2 type:1 flags:0x1002 operstate:down carrier:0; do
        echo "${f#*:}" > "$1/sys/class/net/wlan0/${f%%:*}"
    done
}

# A fixture machine below $1 (its /proc and /sys): two CPUs' worth of counters that never
# move, memory 40 % free, and its interfaces, so nothing depends on this machine.
fixture_root() {
    mkdir -p "$1/proc" || fail "cannot make the fixture root $1"
    printf 'cpu  100 0 100 1000 0 0 0 0 0 0\ncpu0 100 0 100 1000 0 0 0 0 0 0\n' > "$1/proc/stat"
    printf 'MemTotal: 1000000 kB\nMemAvailable: 400000 kB\n' > "$1/proc/meminfo"
    fixture_links "$1"
}

# The tray tests' vantlow, readable by nobody: the CPU meter alone, in a colour of its own
# (0x00BBGGRR: red 0x99, green 0x33, blue 0x66, so #993366 on the screen), without ticks
# in the test's time, on a fixture machine below $work/root.
copy_single_meter_vantlow() {
    copy_vantlow
    chmod -R a+rX "$work/bin"
    write_settings "$work/bin/vantlow.ini" TimerInterval=3600000 PlotFreeMemory=0 RAS_Enable=0 NDIS_Enable=0 \
        ColorBG=663399
    chmod 644 "$work/bin/vantlow.ini"
    fixture_root "$work/root"
    chmod -R a+rX "$work/root"
}

# Starts, as nobody, a private session bus at $work/runtime/bus that starts nothing on
# demand (write_bus_config), and waits until it listens.
start_session_bus() {
    write_bus_config "$work/bus.conf" "$work/runtime/bus"
    setpriv --reuid=65534 --regid=65534 --clear-groups dbus-daemon --config-file="$work/bus.conf" --nofork \
        --print-address=1 >"$work/bus.out" 2>&1 &
    started="$started $!"
    retry 100 grep -q unix: "$work/bus.out" || fail "no session bus"
}

# Starts the virtual pointer (and standing keyboard) client, the command $@ (with a
# prefix such as setpriv's when it must run as another user), fed through a fifo for the
# whole run, and waits until it is ready; `pointer` then drives it.
start_pointer() {
    mkfifo "$work/pointer.in" || fail "no fifo"
    "$@" <"$work/pointer.in" >"$work/pointer.out" 2>&1 &
    started="$started $!"
    exec 4>"$work/pointer.in"
    retry 100 grep -q ready "$work/pointer.out" || fail "the pointer client did not start"
}

# Sends one command to the pointer and waits for its answer.
pointer() {
    answers=$(grep -c ok "$work/pointer.out")
    echo "$*" >&4
    retry 50 sh -c "[ \$(grep -c ok '$work/pointer.out') -gt $answers ]" || fail "the pointer did not answer '$*'"
}

# Writes $1, the config of a private session bus listening at the socket $2: without
# service folders it starts nothing on demand, so only what a test starts answers there
# (a notification server installed on the machine must not stand in for one it stopped).
write_bus_config() {
    cat >"$1" <<XML || fail "cannot write the bus's config $1"
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
    chmod 644 "$1"
}

# Writes the settings file $1 as the program reads it (UTF-16LE, CR LF), one setting an
# argument after it.
write_settings() {
    file=$1
    shift
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE > "$file" || fail "cannot write $file"
}

# Runs a check up to $1 tenths of a second until it succeeds.
retry() {
    tries=$1
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -le 0 ] && return 1
        sleep 0.1
    done
}

# Starts an X server (Xvfb or Xephyr, with its arguments) on a free display; its name in
# $display, its pid in $server.
start_server() {
    file=$(mktemp "$work/display.XXXXXX") || fail "cannot make a file in $work"
    "$@" -displayfd 3 -noreset -nolisten tcp 3>"$file" >"$work/$1.out" 2>&1 &
    server=$!
    started="$started $server"
    retry 100 grep -q . "$file" || fail "$1 did not start"
    display=":$(head -n 1 "$file")"
}

# The window of process $2 titled exactly $3 on display $1, when it is mapped (xdotool).
window_of() {
    DISPLAY=$1 xdotool search --all --onlyvisible --pid "$2" --name "^$3\$" 2>/dev/null | head -n 1 | grep .
}
# Waits for that window; its id in $window.
wait_window() {
    retry 200 window_of "$@" || fail "no window '$3' of process $2 on $1"
    window=$(window_of "$@")
}

# A second start, process $2 on X display $1, shows its exit box with the keyboard focus
# while the running copy $3 runs on; Return answers it, and both end with status 0.
second_start_closes() {
    wait_window "$1" "$2" "Vantlow Ver.0.32"
    alive "$3" || fail "the running copy ended before the exit box was answered"
    retry 50 sh -c "[ \"\$(DISPLAY=$1 xdotool getwindowfocus)\" = $window ]" || fail "the exit box has no keyboard focus"
    DISPLAY=$1 xdotool key Return
    wait_end "$2" 100 || fail "the second start did not end"
    [ "$status" -eq 0 ] || fail "the second start exited with $status"
    wait_end "$3" 100 || fail "the running copy did not end"
    [ "$status" -eq 0 ] || fail "the running copy exited with $status"
}

# The README pictures' machine below $work/root: memory 62 % free, a home with a store,
# and an idle counter that a made-up load moves (demo_load), so a picture shows a graph
# rather than this machine's moment. Start vantlow with HOME=/home/demo.
demo_machine() {
    mkdir -p "$work/root/proc" "$work/root/home/demo" || fail "cannot make the demo machine"
    printf 'MemTotal: 4000000 kB\nMemAvailable: 2500000 kB\n' > "$work/root/proc/meminfo"
    fixture_links "$work/root"
    busy=0
    idle=0
    demo_stat
}
demo_stat() {
    printf 'cpu  %d 0 0 %d 0 0 0 0 0 0\ncpu0 %d 0 0 %d 0 0 0 0 0 0\n' "$busy" "$idle" "$busy" "$idle" \
        > "$work/root/proc/stat.new"
    mv "$work/root/proc/stat.new" "$work/root/proc/stat"
}
# Twelve seconds of a load that rises and falls, in percent for each quarter second (the
# clock runs at 100 ticks a second).
demo_load() {
    for load in 10 15 25 40 60 80 95 100 90 70 50 35 25 20 30 45 65 85 75 55 35 20 10 5 15 30 50 70 \
        85 95 80 60 40 30 20 15 25 45 70 90 100 95 75 50 30 20 15 10; do
        busy=$((busy + load * 25 / 100))
        idle=$((idle + (100 - load) * 25 / 100))
        demo_stat
        sleep 0.25
    done
}

# A headless sway of its own, as nobody (sway refuses root), with a runtime folder of its
# own that this script (root) still reaches, no Xwayland and no cursor; its one output in
# mode $1 at scale 1. Exports XDG_RUNTIME_DIR and SWAYSOCK; its socket's name in
# $sway_display, its pid in $sway.
start_sway() {
    chmod 711 "$work"
    mkdir -m 700 "$work/runtime" && chown 65534:65534 "$work/runtime" || fail "cannot make $work/runtime for nobody"
    printf 'xwayland disable\nseat * hide_cursor 1\noutput HEADLESS-1 mode %s position 0 0 scale 1\n' "$1" \
        >"$work/sway.config"
    chmod 644 "$work/sway.config"
    XDG_RUNTIME_DIR="$work/runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$work/sway.config" >"$work/sway.out" 2>&1 &
    sway=$!
    started="$started $sway"
    export XDG_RUNTIME_DIR="$work/runtime"
    retry 100 sh -c "ls '$work/runtime' | grep -q '^wayland-[0-9]*\$'" || fail "sway did not start"
    sway_display=$(ls "$work/runtime" | grep '^wayland-[0-9]*$' | head -n 1)
    SWAYSOCK=$(ls "$work/runtime"/sway-ipc.*.sock | head -n 1)
    export SWAYSOCK
    retry 100 swaymsg -t get_outputs || fail "sway does not answer on $SWAYSOCK"
}
