#!/bin/sh
# wayland: the real vantlow under headless sway, with the Wayland view it picks by itself:
# its meter is a layer surface at its place in landscape (pixels read back with grim), a
# click through a virtual pointer opens its box (with sway's title bar, asked for through
# xdg-decoration), which Return (wtype) closes, and another
# that a click on its OK button answers; once a steady load has filled its graph and its
# pixels stand still, the output turned by 90 degrees still moves the meter to its portrait
# place and back, and so does a new mode; at scale 2 each meter pixel is a 2x2 block;
# when its output goes away the meter moves to another, or waits for one (a nested sway's
# outputs, closed as windows), and a copy there leaves this display's copy alone; a
# second start shows its exit box and closes the running copy (both exit
# 0), SIGTERM exits 0, and sway killed ends it with status 0. Every wait is bounded; sway
# is this script's child, runs as nobody (it refuses root) and is stopped by its pid.
#
#   vantlow_wayland_e2e.sh VANTLOW PNG_PROBE POINTER_CLIENT
set -u
vantlow=$1
png_probe=$2
pointer_client=$3
. "$(dirname "$0")/../lib/live_run.sh"
require_tools sway swaymsg grim wtype setpriv

copy_vantlow
[ -f "$work/bin/vantlow-wayland.so" ] || fail "no vantlow-wayland.so beside $vantlow"
# The meter's background a colour of its own, so its pixels are told from the desktop's.
write_settings "$work/bin/vantlow.ini" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 WindowWidth=48 \
    WindowHeight=26 WindowLeft=100 WindowTop=10 WindowLeftHorizontal=300 WindowTopHorizontal=12 ColorBG=663399
line_colour=ffffff  # the free-memory line's default white, as png_probe writes it (red first)
full_colour=ff0000  # the default top of a bar: red, at 100 %
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root"
unset VANTLOW_VIEW DISPLAY

# sway as nobody, with a runtime folder of its own that root (this script, the clients)
# still reaches; no Xwayland, no cursor in the pictures.
chmod 711 "$work"
runtime="$work/runtime"
mkdir -m 700 "$runtime" && chown 65534:65534 "$runtime" || fail "cannot make $runtime for nobody"
cat >"$work/sway.config" <<EOF
xwayland disable
seat * hide_cursor 1
output HEADLESS-1 mode 1024x768 position 0 0 scale 1
EOF
chmod 644 "$work/sway.config"
XDG_RUNTIME_DIR=$runtime WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$work/sway.config" >"$work/sway.out" 2>&1 &
sway=$!
started="$started $sway"
export XDG_RUNTIME_DIR="$runtime"
retry 100 sh -c "ls '$runtime' | grep -q '^wayland-[0-9]*\$'" || fail "sway did not start"
WAYLAND_DISPLAY=$(ls "$runtime" | grep '^wayland-[0-9]*$' | head -n 1)
SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock | head -n 1)
export WAYLAND_DISPLAY SWAYSOCK
retry 100 swaymsg -t get_outputs || fail "sway does not answer on $SWAYSOCK"

# One virtual pointer (and a standing keyboard) for the whole run.
start_pointer "$pointer_client"
# The logical size of the output, "W H".
screen_size() {
    swaymsg -t get_outputs | tr -d ' \n' | sed 's/.*"rect":{"x":0,"y":0,"width":\([0-9]*\),"height":\([0-9]*\)}.*/\1 \2/'
}
click_at() { # X Y, logical
    set -- "$1" "$2" $(screen_size)
    pointer move "$1" "$2" "$3" "$4"
    pointer click
}

shot() { grim "$work/shot.png" 2>"$work/grim.out"; }
# What picture $1 shows where the meter should stand at X,Y (device pixels), WIDTH device
# pixels wide and 26/48 of that high, read in one go (under load every run of a program
# counts): "FIRST-LAST FIRST-LAST LINE TOP...": the first and last column of the row
# below its top edge that differ from the desktop (its colour taken at the picture's top
# left corner), the first and last row of the column right of its left edge that do,
# "line" when its rightmost column holds the free-memory line's colour, and the colours
# of its top row. png_probe prints each line's runs in order, so a line's runs end with
# the one that reaches its last place.
meter_seen() { # PICTURE X Y WIDTH
    set -- "$@" $(od -An -tu1 -j16 -N8 "$1" |  # the PNG header's width and height
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    right=$(($2 + $4 - 1))
    bottom=$(($3 + $4 * 26 / 48 - 1))
    "$png_probe" "$1" 0,0 "0-$(($5 - 1)),$(($3 + 1))" "$(($2 + 1)),0-$(($6 - 1))" "$right,$3-$bottom" "$2-$right,$3" |
        awk -v ends="$(($5 - 1)) $(($6 - 1)) $bottom $right" -v line="$line_colour" '
            NR == 1 { split(ends, end); split("1 2 2 1", field); next }
            NR == 2 { desktop = $2; s = 1; next }
            { split($1, xy, ","); n = split(xy[field[s]], p, "-")
              if (s <= 2 && $2 != desktop) { if (first[s] == "") first[s] = p[1]; last[s] = p[n] }
              if (s == 3 && $2 == line) seen_line = "line"
              if (s == 4) top = top " " $2
              if (p[n] == end[s]) s++ }
            END { print first[1] "-" last[1], first[2] "-" last[2], (seen_line ? seen_line : "-") top }'
}
# Whether picture $1 shows the meter at X,Y, WIDTH wide: nothing but the desktop beside it
# on the row below its top edge and on the column right of its left edge, and its
# free-memory line in its rightmost column (drawn there from its second tick on). What
# the load draws may cover any other pixel of it, the background at its corners too.
meter_in() { # PICTURE X Y WIDTH
    set -- "$@" $(meter_seen "$@")
    [ "$5 $6 $7" = "$2-$(($2 + $4 - 1)) $3-$(($3 + $4 * 26 / 48 - 1)) line" ]
}
meter_at() { shot && meter_in "$work/shot.png" "$@"; } # X Y WIDTH
# Whether the meter stands at X,Y with its graph full of the steady load: its top row all
# the top of a full bar. From then on its pixels stand still, so this holds only if the
# view commits a meter that moved whatever its pixels.
still_meter_at() { # X Y WIDTH
    shot &&
        [ "$(meter_seen "$work/shot.png" "$@")" = "$1-$(($1 + $3 - 1)) $2-$(($2 + $3 * 26 / 48 - 1)) line $full_colour" ]
}
# What the last shot shows where the meter should stand, for a failure.
seen() { echo "row, column, line, top row: $(meter_seen "$work/shot.png" "$@")"; } # X Y WIDTH
# Whether sway shows a window titled like the program's boxes.
has_box() { swaymsg -t get_tree | grep -q '"name": "Vantlow Ver.0.32"'; }
no_box() { ! has_box; }
# How sway frames the box: its border style and the height of its title bar, "STYLE HEIGHT"
# ("csd 0" for a window that draws its own).
box_frame() {
    swaymsg -t get_tree | python3 -c 'import json, sys
def find(node):
    if node.get("name") == "Vantlow Ver.0.32":
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find(child)
        if found:
            return found
box = find(json.load(sys.stdin))
if box:
    print(box.get("border"), box.get("deco_rect", {}).get("height", 0))'
}
# A point inside the box's focused button, "X Y": its frame is the only pixels of that blue.
focused_button() {
    shot || return 1
    size=$("$png_probe" "$work/shot.png" | sed -n 's/^size //p')
    "$png_probe" "$work/shot.png" "0-$((${size%x*} - 1)),0-$((${size#*x} - 1))" |
        awk '$2 == "2060c0" { split($1, r, ","); split(r[1], x, "-"); print int((x[1] + x[2]) / 2), r[2] + 6; found = 1; exit }
             END { exit !found }'
}

start() {
    "$work/bin/vantlow" >"$work/vantlow.$1.out" 2>&1 &
    pid=$!
    started="$started $pid"
}

step='first start'
start first
first=$pid
retry 100 meter_at 300 12 48 || fail "no meter at its landscape place 300,12 ($(seen 300 12 48))"
grep -q . "$work/vantlow.first.out" && fail "a fallback was said under sway: $(cat "$work/vantlow.first.out")"

step='click and Return'
meter_pixels() { shot && "$png_probe" "$work/shot.png" 300-347,12-37 | sed 1d; }
click_at 310 20
retry 100 has_box || fail "a click on the meter opened no box"
# A dialog with a title: the box asked sway to decorate it, and sway draws its title bar
# (once the box is mapped; a box that draws its own frame stays "csd 0").
has_title_bar() { case $(box_frame) in "normal "[1-9]*) ;; *) return 1 ;; esac; }
retry 50 has_title_bar || fail "sway draws no title bar for the box (border and title height: $(box_frame))"
# The meter keeps drawing while its box waits: a load comes and its graph shows it.
before=$(meter_pixels)
printf 'cpu  5000 0 100 1100 0 0 0 0 0 0\ncpu0 5000 0 100 1100 0 0 0 0 0 0\n' >"$VANTLOW_ROOT/proc/stat.new"
mv "$VANTLOW_ROOT/proc/stat.new" "$VANTLOW_ROOT/proc/stat"
retry 100 sh -c '[ "$1" != "$(sh -c "$2")" ]' - "$before" "grim '$work/drawing.png' && '$png_probe' '$work/drawing.png' 300-347,12-37 | sed 1d" ||
    fail "the meter did not draw while its box was open"
wtype -k Return || fail "wtype failed"
retry 100 no_box || fail "Return left the box open"
alive "$first" || fail "the meter ended after its box"

step='click on OK'
click_at 310 20
retry 100 has_box || fail "the second click opened no box"
retry 50 focused_button || fail "the box shows no focused button"
click_at $(focused_button)
retry 100 no_box || fail "a click on OK left the box open"
alive "$first" || fail "the meter ended after its box"

step='still picture'
# From here the load stands at 100 % (the counters no longer move) and the free memory
# with it: once the graph is full, the meter's pixels stand still, and the moves below
# are all a still meter's. The graph is 48 ticks wide.
retry 300 still_meter_at 300 12 48 || fail "the meter's graph did not fill with the steady load ($(seen 300 12 48))"

step='turned output'
swaymsg output HEADLESS-1 transform 90 >/dev/null || fail "swaymsg transform"
retry 100 still_meter_at 100 10 48 || fail "no meter at its portrait place 100,10 ($(seen 100 10 48))"
swaymsg output HEADLESS-1 transform normal >/dev/null
retry 100 still_meter_at 300 12 48 || fail "no meter back at 300,12 ($(seen 300 12 48))"

step='new mode'
swaymsg output HEADLESS-1 mode 600x800 >/dev/null || fail "swaymsg mode"
retry 100 still_meter_at 100 10 48 || fail "no meter at its portrait place on a 600x800 mode ($(seen 100 10 48))"
swaymsg output HEADLESS-1 mode 1024x768 >/dev/null
retry 100 still_meter_at 300 12 48 || fail "no meter back at 300,12 ($(seen 300 12 48))"

step='scale 2'
# 512x384 logical: still landscape, the meter at 300,12 is at 600,24 in device pixels,
# twice as wide, each of its pixels a 2x2 block.
swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "swaymsg scale"
retry 100 still_meter_at 600 24 96 || fail "no meter of 96 device pixels at 600,24 ($(seen 600 24 96))"
rows="24 26 40 62 74"  # 62: the free-memory line
runs=$("$png_probe" "$work/shot.png" $(for y in $rows; do echo "600-695,$y 600-695,$((y + 1))"; done) | sed 1d)
for y in $rows; do
    a=$(echo "$runs" | grep ",$y ")
    b=$(echo "$runs" | grep ",$((y + 1)) ")
    # Every run of one colour in a row starts on an even column and ends on an odd one,
    # and the odd row below repeats the even one.
    echo "$a" | awk '{ split($1, r, ","); split(r[1], x, "-"); if (x[1] % 2 != 0 || x[2] % 2 != 1) exit 1 }' ||
        fail "row $y is not made of 2x2 blocks: $a"
    [ "$(echo "$a" | sed 's/,[0-9]* / /')" = "$(echo "$b" | sed 's/,[0-9]* / /')" ] ||
        fail "row $((y + 1)) does not repeat row $y: $a / $b"
done
swaymsg output HEADLESS-1 scale 1 >/dev/null
retry 100 still_meter_at 300 12 48 || fail "no meter back at 300,12 at scale 1 ($(seen 300 12 48))"

step='second start'
# The pointer rests where the exit box comes (sway centres it). Sway tells the box the
# pointer entered it only with the next input, the key that answers it, so the box goes
# while an event naming its surface waits in the queue.
pointer move $(screen_size | awk '{ print int($1 / 2), int($2 / 2), $1, $2 }')
start second
second=$pid
retry 100 has_box || fail "the second start showed no exit box"
alive "$first" || fail "the running copy ended before the exit box was answered"
wtype -k Return || fail "wtype failed"
wait_end "$second" 100 || fail "the second start did not end"
[ "$status" -eq 0 ] || fail "the second start exited with $status"
wait_end "$first" 100 || fail "the running copy did not end"
[ "$status" -eq 0 ] || fail "the running copy exited with $status"

step='SIGTERM'
start term
retry 100 meter_at 300 12 48 || fail "no meter after a restart"
kill -TERM "$pid"
wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"

step='output gone'
# A nested sway on this one, its outputs windows here: closing one takes that output away
# (a headless output cannot be disabled). The meter moves to the other output, waits
# while there is none, and comes on the output made next. A copy on this sway runs on
# beside it: the nested sway is another Wayland display, another screen.
start beside
beside=$pid
retry 100 meter_at 300 12 48 || fail "no meter of the copy beside the nested sway"
nested_runtime="$work/nested"
mkdir -m 700 "$nested_runtime" && chown 65534:65534 "$nested_runtime" || fail "cannot make $nested_runtime"
XDG_RUNTIME_DIR=$nested_runtime WAYLAND_DISPLAY=$runtime/$WAYLAND_DISPLAY WLR_BACKENDS=wayland WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$work/sway.config" \
    >"$work/nested.out" 2>&1 &
nested=$!
started="$started $nested"
retry 100 sh -c "ls '$nested_runtime' | grep -q '^wayland-[0-9]*\$'" || fail "the nested sway did not start"
nested_display=$nested_runtime/$(ls "$nested_runtime" | grep '^wayland-[0-9]*$' | head -n 1)
nested_sock=$(ls "$nested_runtime"/sway-ipc.*.sock | head -n 1)
retry 100 swaymsg -s "$nested_sock" create_output || fail "no second output in the nested sway"
retry 100 sh -c "swaymsg -s '$nested_sock' -t get_outputs | grep -q WL-2" || fail "the nested sway has no WL-2"
# Whether nested output $1 shows the meter at its landscape or its portrait place: the
# outputs' windows share the screen here, so their shape changes as they come and go.
nested_meter_on() {
    WAYLAND_DISPLAY=$nested_display grim -o "$1" "$work/nested.png" 2>/dev/null || return 1
    meter_in "$work/nested.png" 300 12 48 || meter_in "$work/nested.png" 100 10 48
}
close_nested_output() { swaymsg "[title=\"wlroots - $1\"] kill" >/dev/null || fail "cannot close the window of $1"; }
WAYLAND_DISPLAY=$nested_display "$work/bin/vantlow" >"$work/vantlow.nested.out" 2>&1 &
nested_copy=$!
started="$started $nested_copy"
retry 100 nested_meter_on WL-1 || fail "no meter on the nested sway's first output"
alive "$beside" || fail "a copy on another Wayland display closed this one's"
has_box && fail "an exit box for a copy on another Wayland display"
close_nested_output WL-1
retry 100 nested_meter_on WL-2 || fail "the meter did not move to the other output"
grep -q "output went away; the meters move to another one" "$work/vantlow.nested.out" || fail "the move was not said"
close_nested_output WL-2
retry 100 grep -q "the meters wait for another one" "$work/vantlow.nested.out" || fail "the wait was not said"
alive "$nested_copy" || fail "the meter ended with the last output"
swaymsg -s "$nested_sock" create_output >/dev/null || fail "no new output in the nested sway"
retry 100 nested_meter_on WL-3 || fail "the meter did not come on the new output"
kill -TERM "$nested_copy"
wait_end "$nested_copy" 100 || fail "SIGTERM did not end the nested copy"
[ "$status" -eq 0 ] || fail "the nested copy exited with $status"
kill -TERM "$nested"
wait_end "$nested" 100 || kill -KILL "$nested"
kill -TERM "$beside"
wait_end "$beside" 100 || fail "SIGTERM did not end the copy beside the nested sway"

step='sway killed'
start last
last=$pid
retry 100 meter_at 300 12 48 || fail "no meter before sway ends"
exec 4>&-
kill -TERM "$sway"
wait_end "$sway" 100 || kill -KILL "$sway"
wait_end "$last" 100 || fail "vantlow outlived sway"
[ "$status" -eq 0 ] || fail "a lost compositor gave status $status"
echo "vantlow on Wayland: all checks passed"
