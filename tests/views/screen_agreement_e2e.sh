#!/bin/sh
# views: vantlow and vantlow-settings agree on the screen in every environment of one
# table: VANTLOW_VIEW, VANTLOW_SCREEN good, bad and empty, DISPLAY reaching an Xvfb of
# 1024x768 or nothing, WAYLAND_DISPLAY reaching a headless sway of 1280x720 (then at scale
# 2, turned), a compositor without layer-shell, or nothing. For each, vantlow runs (no
# terminal) and the screen it sees is read from where its meter stands: the settings put
# it in the bottom right corner, so the meter's far corner is the screen's (in the headless
# snapshot, the X11 window, the layer surface in grim's picture). `vantlow-settings check`
# runs in the same environment and names its screen on its first line. Both must give the
# table's screen, or both refuse (status 2). Then a view module of another interface
# version: refused in one line that names it and both versions, it counts as that view
# not opening, for both programs alike. Every wait is bounded; only the processes
# started here are stopped.
#
#   screen_agreement_e2e.sh VANTLOW VANTLOW_SETTINGS PNG_PROBE BARE_COMPOSITOR NEWER_MODULE
set -u
vantlow=$1
settings_tool=$2
png_probe=$3
bare_compositor=$4
newer_module=$5
. "$(dirname "$0")/../lib/live_run.sh"
require_tools sway swaymsg grim setpriv Xvfb xdotool

copy_vantlow
cp "$settings_tool" "$work/bin/vantlow-settings" || fail "cannot copy $settings_tool"
[ -f "$work/bin/vantlow-wayland.so" ] || fail "no vantlow-wayland.so beside $vantlow"
# The meter in the bottom right corner, upright and turned (the program brings a place
# beyond the screen back to its edge), all of it its background colour: no tick comes in
# the test's time.
write_settings "$work/bin/vantlow.ini" TimerInterval=3600000 PlotFreeMemory=0 RAS_Enable=0 NDIS_Enable=0 WindowWidth=48 \
    WindowHeight=26 WindowLeft=9999 WindowTop=9999 WindowLeftHorizontal=9999 WindowTopHorizontal=9999 ColorBG=663399
meter_colour=993366  # 0x00BBGGRR 0x663399, written red first
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root" HOME="$work/home"
unset VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_SNAPSHOT VANTLOW_X11_OVERRIDE_REDIRECT DISPLAY WAYLAND_DISPLAY

start_server Xvfb -screen 0 1024x768x24
x=$display
stale=4000
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do stale=$((stale + 1)); done
start_sway 1280x720
"$bare_compositor" wayland-bare >"$work/bare.out" 2>&1 &
started="$started $!"
retry 100 grep -q ready "$work/bare.out" || fail "the compositor without layer-shell did not start"

# The screen the meter in sway's picture tells, "WxH": where its top left corner stands,
# in logical pixels, and its size. Fails while there is none.
wayland_meter_screen() {
    WAYLAND_DISPLAY=$sway_display grim "$work/shot.png" 2>"$work/grim.err" || return 1
    scale=$(swaymsg -t get_outputs | tr -d ' \n' | sed -n 's/.*"scale":\([0-9.]*\).*/\1/p')
    size=$("$png_probe" "$work/shot.png" | sed -n 's/^size //p')
    "$png_probe" "$work/shot.png" "0-$((${size%x*} - 1)),0-$((${size#*x} - 1))" | sed 1d |
        awk -v c="$meter_colour" -v s="$scale" '$2 == c { split($1, r, ","); split(r[1], x, "-");
            print x[1] / s + 48 "x" r[2] / s + 26; found = 1; exit } END { exit !found }'
}
meter_gone() { ! wayland_meter_screen >/dev/null; }

# The screen a vantlow started in the environment given as VAR=VALUE words sees, in
# $seen: "WxH" from where its meter stands once it shows, or "refused" when it exits with
# status 2.
vantlow_screen() {
    rm -f "$work/snapshot.png"
    env "$@" VANTLOW_SNAPSHOT="$work/snapshot.png" "$work/bin/vantlow" </dev/null >/dev/null 2>"$work/vantlow.err" &
    pid=$!
    started="$started $pid"
    tries=300
    seen=""
    while [ -z "$seen" ]; do
        if ! alive "$pid"; then
            wait "$pid"
            rc=$?
            if [ "$rc" -eq 2 ]; then seen=refused; else seen="exit $rc"; fi
            return
        fi
        if [ -s "$work/snapshot.png" ]; then
            seen=$("$png_probe" "$work/snapshot.png" | sed -n 's/^size //p')
        elif window=$(window_of "$x" "$pid" Vantlow); then
            eval "$(DISPLAY=$x xdotool getwindowgeometry --shell "$window")"
            seen="$((X + WIDTH))x$((Y + HEIGHT))"
        else
            seen=$(wayland_meter_screen)
        fi
        tries=$((tries - 1))
        [ "$tries" -le 0 ] && [ -z "$seen" ] && seen="no meter"
        [ -n "$seen" ] || sleep 0.1
    done
    kill -TERM "$pid"
    wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
    # Its layer surface gone before the next one is looked for.
    retry 100 meter_gone || fail "the meter stayed on sway after vantlow ended"
}

# The screen `vantlow-settings check` names in that environment, in $named, or "refused".
check_screen() {
    env "$@" "$work/bin/vantlow-settings" check "$work/bin/vantlow.ini" </dev/null >"$work/check.out" 2>"$work/check.err"
    rc=$?
    case $rc in
        0 | 1) named=$(sed -n '1s/^screen: \([0-9]*x[0-9]*\),.*/\1/p' "$work/check.out") ;;
        2) named=refused ;;
        *) named="exit $rc" ;;
    esac
}

# Runs every line of the table on standard input: the screen both must give, then the
# environment.
agree() {
    while read -r expected assignments; do
        [ -n "$expected" ] || continue
        step="$assignments"
        vantlow_screen $assignments
        [ "$seen" = "$expected" ] || fail "vantlow sees $seen, not $expected"
        check_screen $assignments
        [ "$named" = "$expected" ] || fail "vantlow-settings check names $named, not $expected"
        echo "ok: $expected  $assignments"
    done
}

agree <<EOF
480x640
800x600   VANTLOW_SCREEN=800x600
480x640   VANTLOW_SCREEN=
refused   VANTLOW_SCREEN=0x5000
refused   VANTLOW_SCREEN=800X600
refused   VANTLOW_SCREEN=99999999999999999999x1
1024x768  DISPLAY=$x
1024x768  DISPLAY=$x VANTLOW_SCREEN=800x600
refused   DISPLAY=$x VANTLOW_SCREEN=0x5000
480x640   DISPLAY=:$stale
800x600   DISPLAY=$x VANTLOW_VIEW=none VANTLOW_SCREEN=800x600
refused   VANTLOW_VIEW=x11
refused   VANTLOW_VIEW=x11 DISPLAY=:$stale
refused   VANTLOW_VIEW=terminal
refused   VANTLOW_VIEW=tv
1280x720  WAYLAND_DISPLAY=$sway_display
1280x720  WAYLAND_DISPLAY=$sway_display DISPLAY=$x VANTLOW_SCREEN=800x600
1024x768  WAYLAND_DISPLAY=$sway_display DISPLAY=$x VANTLOW_VIEW=x11
refused   WAYLAND_DISPLAY=$sway_display VANTLOW_VIEW=wayland VANTLOW_SCREEN=0
1024x768  WAYLAND_DISPLAY=wayland-bare DISPLAY=$x
480x640   WAYLAND_DISPLAY=wayland-bare
refused   WAYLAND_DISPLAY=wayland-bare VANTLOW_VIEW=wayland
1024x768  WAYLAND_DISPLAY=wayland-none DISPLAY=$x
EOF

# The output's logical size, whatever its mode: at scale 2 and turned upright.
step='scale 2, turned'
swaymsg output HEADLESS-1 scale 2 transform 90 >/dev/null || fail "swaymsg scale and transform"
agree <<EOF
360x640   WAYLAND_DISPLAY=$sway_display
EOF

# A module of a newer interface version where the X11 view's is: refused in one line with
# its path and both versions, and that view counts as not opening.
step='a module of another version'
cp "$newer_module" "$work/bin/vantlow-x11.so" || fail "cannot copy $newer_module"
agree <<EOF
480x640   DISPLAY=$x
refused   DISPLAY=$x VANTLOW_VIEW=x11
EOF
vantlow_screen DISPLAY=$x
[ "$(wc -l <"$work/vantlow.err")" -eq 1 ] || fail "not one line for the refused module"
grep -q "X11 view's module $work/bin/vantlow-x11.so is of interface version [0-9]*, not the version [0-9]* this vantlow loads.*running headless" \
    "$work/vantlow.err" || fail "the line does not name the module and both versions"
check_screen DISPLAY=$x VANTLOW_VIEW=x11
grep -q "vantlow would not start here: the X11 view's module $work/bin/vantlow-x11.so is of interface version" \
    "$work/check.err" || fail "the check does not say why vantlow would not start"
echo "vantlow and vantlow-settings agree on the screen: all checks passed"
