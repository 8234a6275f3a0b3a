#!/bin/sh
# live_e2e: the real vantlow as a Linux tool, headless on a fixture machine with HOME in a
# scratch folder: --version, --help and a misuse answer without touching a running copy;
# the settings come from ~/.config/vantlow (or XDG_CONFIG_HOME, or a portable copy's file
# beside the executable); a changed settings file restarts the running copy in place
# (same process under the same name, also after its executable was replaced; its picture
# follows, one restart for a burst of writes, no descriptor left behind; the same text
# saved again, or touched, restarts nothing); a UTF-8 file written as Linux tools write
# text is read as written, with or without its byte-order mark; a file below a Latin-1
# home or a long XDG_CONFIG_HOME is read, and a portable copy whose name no path can give
# says so; each way a dotfile manager moves the file (~/.config renamed away, a linked
# folder re-pointed, a link's target made later) reaches the running copy; an 8-bit file,
# a machine without a wireless adapter and each fallback of the view get one line on
# standard error, whose command, pasted, fixes the file. Every wait is bounded; only the
# processes started here are signalled.
#
#   linux_tool_e2e.sh VANTLOW PNG_PROBE
set -u
vantlow=$1
probe=$2
. "$(dirname "$0")/../lib/live_run.sh"

copy_vantlow
fixture_root "$work/root"
export HOME="$work/home" VANTLOW_ROOT="$work/root" VANTLOW_VIEW=none
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY VANTLOW_SCREEN VANTLOW_SNAPSHOT
config="$HOME/.config/vantlow/vantlow.ini"
mkdir -p "$HOME/.config/vantlow"

# The meter, alone, at 100,100 on the handset's screen, its background in colour $1
# (00BBGGRR): its top row shows the background even at full load.
settings() {
    file=$1
    shift
    write_settings "$file" TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 PlotFreeMemory=0 WindowLeft=100 \
        WindowTop=100 WindowWidth=40 WindowHeight=20 "$@"
}
# Starts a copy in the background with its snapshot in $work/$1.png and its standard
# error in $work/$1.err; its pid in $pid.
start() {
    VANTLOW_SNAPSHOT="$work/$1.png" "$work/bin/vantlow" </dev/null >"$work/$1.out" 2>"$work/$1.err" &
    pid=$!
    started="$started $pid"
}
# The colour (rrggbb) at point $2 (X,Y) of snapshot $1, by default on the meter's top row.
colour() { "$probe" "$work/$1.png" "${2:-110,100}" 2>/dev/null | sed -n "s/^${2:-110,100} //p"; }
# Waits up to $3 tenths of a second for snapshot $1 to show colour $2 (at point $4).
wait_colour() {
    n=0
    while [ "$(colour "$1" "${4:-}")" != "$2" ]; do
        n=$((n + 1))
        [ "$n" -gt "$3" ] && return 1
        sleep 0.1
    done
}
stop() {
    kill -TERM "$1"
    wait_end "$1" 100 || fail "SIGTERM did not end the copy"
    [ "$status" -eq 0 ] || fail "SIGTERM: exit status $status"
}
lines() { LC_ALL=C grep -c . "$1"; }

step='command line'
out=$("$work/bin/vantlow" --version 2>"$work/version.err") || fail "--version exited $?"
[ "$out" = "vantlow 0.32" ] || fail "--version printed '$out'"
[ -s "$work/version.err" ] && fail "--version wrote errors"
"$work/bin/vantlow" --help >"$work/help.out" 2>"$work/help.err" || fail "--help exited $?"
for want in "usage: vantlow" VANTLOW_VIEW VANTLOW_SCREEN DISPLAY XDG_CONFIG_HOME "$config" "vantlow(1)"; do
    grep -qF -- "$want" "$work/help.out" || fail "--help does not mention $want"
done
# Runs vantlow with the arguments given: a misuse exits 2 with the usage on standard error.
misuse() {
    "$work/bin/vantlow" "$@" >"$work/misuse.out" 2>"$work/misuse.err"
    rc=$?
    [ "$rc" -eq 2 ] || fail "'$*' exited $rc, not 2"
    [ -s "$work/misuse.out" ] && fail "'$*' wrote on standard output"
    grep -q "usage: vantlow" "$work/misuse.err" || fail "'$*' printed no usage on standard error"
}
misuse --bogus
misuse -x
misuse an-argument
misuse --help --bogus
rm -f "$work/misuse.err"

step='settings from ~/.config'
settings "$config" ColorBG=0000FF
start first
first=$pid
wait_colour first ff0000 100 || fail "the meter is not red ($(colour first)): ~/.config/vantlow/vantlow.ini not read"

step='command line beside a running copy'
for args in --version --help --bogus; do
    "$work/bin/vantlow" "$args" >/dev/null 2>&1
done
sleep 0.5
kill -0 "$first" 2>/dev/null || fail "an answer of the command line closed the running copy"
[ -s "$work/first.err" ] && fail "the running copy said something"

step='a change restarts the running copy'
# Its descriptors but the files it opens a moment at a time: the snapshot it writes each
# tick and the settings file its watch reads.
descriptor_count() { ls -l "/proc/$first/fd" | grep ' -> ' | grep -v -e '\.png' -e 'vantlow\.ini' | wc -l; }
descriptors=$(descriptor_count)
# Ten writes in a second, the last one green: one restart, once the file is quiet.
for i in 1 2 3 4 5 6 7 8 9; do
    settings "$config" "ColorBG=0000$i$i"
    sleep 0.1
done
settings "$config" ColorBG=00FF00
wait_colour first 00ff00 50 || fail "the running copy did not take the new colour ($(colour first))"
sleep 1
kill -0 "$first" 2>/dev/null || fail "the copy ended instead of restarting"
[ "$(lines "$work/first.err")" -eq 1 ] || fail "not one restart for ten writes"
grep -q "changed: restarting" "$work/first.err" || fail "the restart was not said"
same_descriptors() { [ "$(descriptor_count)" -eq "$descriptors" ]; }
retry 30 same_descriptors || fail "descriptors $descriptors before, $(descriptor_count) after"
# The restarted copy keeps its name, by which pgrep, pkill and top know it.
named_vantlow() {
    [ "$(cat "/proc/$first/comm")" = vantlow ] || fail "the restarted copy is called '$(cat "/proc/$first/comm")' $1"
    pgrep -x vantlow | grep -qx "$first" || fail "pgrep -x vantlow does not find the restarted copy $1"
}
named_vantlow ""
# An upgrade while it runs: its executable replaced by another file. An editor's save:
# a new settings file renamed over the old one. The restart runs the same program again
# (the replaced file, which only the process still holds), under the same name.
cp "$work/bin/vantlow" "$work/bin/vantlow.new" && mv "$work/bin/vantlow.new" "$work/bin/vantlow" ||
    fail "cannot replace the executable"
settings "$config.new" ColorBG=FF0000
mv "$config.new" "$config"
wait_colour first 0000ff 50 || fail "a file replaced by a rename did not reach the running copy"
case $(readlink "/proc/$first/exe") in
*" (deleted)") ;;
*) fail "the restart ran the new file $(readlink "/proc/$first/exe"), not the program that was running" ;;
esac
named_vantlow "after its executable was replaced"
# The same text written again, or the file touched, changes nothing.
settings "$config" ColorBG=FF0000
touch "$config"
sleep 1.5
[ "$(lines "$work/first.err")" -eq 2 ] || fail "an unchanged file restarted the copy"
kill -0 "$first" 2>/dev/null || fail "the copy ended"
stop "$first"

step='where the settings are'
# XDG_CONFIG_HOME comes before ~/.config; a portable copy's file beside it before both.
mkdir -p "$work/xdg/vantlow"
settings "$work/xdg/vantlow/vantlow.ini" ColorBG=FFFF00
XDG_CONFIG_HOME="$work/xdg" start xdg
wait_colour xdg 00ffff 100 || fail "XDG_CONFIG_HOME's file not read ($(colour xdg))"
stop "$pid"
settings "$work/bin/vantlow.ini" ColorBG=FF00FF
XDG_CONFIG_HOME="$work/xdg" start portable
wait_colour portable ff00ff 100 || fail "the file beside the executable not read ($(colour portable))"
stop "$pid"
rm "$work/bin/vantlow.ini"

step='folders the program cannot name as they are'
# A home folder whose name is not UTF-8 (Latin-1), and a configuration folder whose path
# is longer than the program takes: the file is read all the same, and a change to it
# restarts the copy, which reads it again.
latin1_home=$(printf '%s/j\366rg' "$work")
mkdir -p "$latin1_home/.config/vantlow"
settings "$latin1_home/.config/vantlow/vantlow.ini" ColorBG=FFFF00
HOME=$latin1_home start latin1
wait_colour latin1 00ffff 100 || fail "a Latin-1 home's file not read ($(colour latin1))"
settings "$latin1_home/.config/vantlow/vantlow.ini" ColorBG=00FF00
wait_colour latin1 00ff00 50 || fail "a Latin-1 home's changed file not read after the restart ($(colour latin1))"
[ "$(lines "$work/latin1.err")" -eq 1 ] || fail "a Latin-1 home: not one line, the restart's"
stop "$pid"
long_config=$work/$(printf '%090d/%090d/%090d' 1 2 3)
mkdir -p "$long_config/vantlow"
settings "$long_config/vantlow/vantlow.ini" ColorBG=FF00FF
XDG_CONFIG_HOME=$long_config start long
wait_colour long ff00ff 100 || fail "a long XDG_CONFIG_HOME's file not read ($(colour long))"
[ -s "$work/long.err" ] && fail "a long XDG_CONFIG_HOME: something was said"
stop "$pid"
# A portable copy whose own name is not UTF-8: no path names its file; said once.
mkdir -p "$work/odd"
odd=$(printf '%s/odd/vantl\366w' "$work")
cp "$work/bin/vantlow" "$odd"
settings "$odd.ini" ColorBG=FF0000
VANTLOW_SNAPSHOT="$work/odd.png" "$odd" </dev/null >/dev/null 2>"$work/odd.err" &
pid=$!
started="$started $pid"
wait_colour odd 000000 100 400,30 || fail "a portable copy named in Latin-1 did not keep the defaults"
[ "$(lines "$work/odd.err")" -eq 1 ] || fail "not one line for a settings file no path names"
LC_ALL=C grep -q "vantl.w.ini cannot be read by vantlow: its name is not UTF-8" "$work/odd.err" || fail "the line does not say why"
stop "$pid"

step='dotfile managers'
# One running copy follows each way a dotfile manager moves the file, restarting in place
# each time; the defaults (a black meter at 400,30) show while no file is there.
# restarted WHAT N COLOUR [POINT]: the copy shows COLOUR (at POINT) and has said N restarts.
restarts_said() { [ "$(lines "$work/moves.err")" -eq "$1" ]; }
restarted() {
    wait_colour moves "$3" 100 "${4:-}" || fail "$1 did not reach the running copy ($(colour moves "${4:-}"))"
    retry 50 restarts_said "$2" || fail "$1: $(lines "$work/moves.err") restarts said, not $2"
    alive "$pid" || fail "the copy ended after $1"
}
dots=$work/dots
mkdir -p "$dots/a" "$dots/b"
settings "$dots/a/vantlow.ini" ColorBG=00FF00
settings "$dots/b/vantlow.ini" ColorBG=0000FF
start moves
restarted "the start" 0 0000ff
mv "$HOME/.config" "$HOME/.config.old"
restarted "~/.config renamed away" 1 000000 400,30
mkdir "$HOME/.config"
ln -s "$dots/a" "$HOME/.config/vantlow"
restarted "a new ~/.config with a linked folder" 2 00ff00
ln -sfn "$dots/b" "$HOME/.config/vantlow"
restarted "the linked folder re-pointed" 3 ff0000
ln -sfn "$dots/later" "$HOME/.config/vantlow"
restarted "a link to a folder not made yet" 4 000000 400,30
mkdir "$dots/later"
settings "$dots/later/vantlow.ini" ColorBG=00FFFF
restarted "the linked folder's target made later" 5 ffff00
rm "$HOME/.config/vantlow"
mkdir "$HOME/.config/vantlow"
ln -s ../../../dots/file.ini "$HOME/.config/vantlow/vantlow.ini"
restarted "a link to a file not made yet" 6 000000 400,30
settings "$dots/file.ini" ColorBG=FF00FF
restarted "the linked file made later" 7 ff00ff
stop "$pid"
rm -rf "$HOME/.config" "$dots"
mv "$HOME/.config.old" "$HOME/.config"

step='UTF-8 settings'
# As printf writes them: no byte-order mark, LF line ends, a last line that ends in a
# character of two bytes and no line end. The running copy reads them as written and
# says nothing.
utf8_settings() { # PREFIX COLOUR: ~/.config's file as UTF-8 text after PREFIX, in one write
    text=$(printf '%s\n' TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 PlotFreeMemory=0 WindowLeft=100 WindowTop=100 \
        WindowWidth=40 WindowHeight=20 "ColorBG=$2")
    printf "$1%s\\n; caf\\303\\251" "$text" > "$config"
}
utf8_settings '' 0000FF
start utf8
wait_colour utf8 ff0000 100 || fail "a UTF-8 file was not read: the meter is $(colour utf8), not red"
# With its mark, as some editors save it: the change restarts the copy, which reads it.
utf8_settings '\357\273\277' 00FF00
wait_colour utf8 00ff00 50 || fail "UTF-8 with its mark did not reach the running copy ($(colour utf8))"
utf8_settings '' FF0000
wait_colour utf8 0000ff 50 || fail "a second change of a UTF-8 file did not reach the running copy ($(colour utf8))"
[ "$(grep -vc "changed: restarting" "$work/utf8.err")" -eq 0 ] || fail "the copy said more than its restarts"
kill -0 "$pid" 2>/dev/null || fail "the copy ended"
stop "$pid"

step='encoding'
# 8-bit text is still read as UTF-16LE, which leaves the defaults: a black meter at its
# default place, and one line naming the encoding and the fix. Its command, pasted with
# the vantlow-settings beside vantlow, fixes the file, and the running copy restarts with it.
{ printf '%s\n' TimerInterval=200 RAS_Enable=0 NDIS_Enable=0 PlotFreeMemory=0 WindowLeft=100 WindowTop=100 \
    WindowWidth=40 WindowHeight=20 ColorBG=0000FF; printf '; caf\351\n'; } > "$config"
start ansi
wait_colour ansi 000000 100 400,30 || fail "an 8-bit file did not leave the defaults: $(colour ansi 400,30) at 400,30"
[ "$(lines "$work/ansi.err")" -eq 1 ] || fail "not one line for an 8-bit file"
grep -q "8-bit.*vantlow-settings edit" "$work/ansi.err" || fail "the line names no encoding or fix"
tools=$(dirname "$vantlow")
if [ -x "$tools/vantlow-settings" ]; then
    command=$(sed -n 's/.*with: \(vantlow-settings convert .*\)$/\1/p' "$work/ansi.err")
    [ -n "$command" ] || fail "the line suggests no command"
    PATH="$tools:$PATH" sh -c "$command" >/dev/null 2>&1 || fail "the suggested '$command' fails"
    wait_colour ansi ff0000 50 || fail "after '$command' the running copy's meter is $(colour ansi), not red"
fi
stop "$pid"
settings "$config" ColorBG=0000FF

step='a machine without a wireless adapter'
# Its interfaces all wired: one line at the start says why the network meter never
# shows, and the meters run as ever.
fixture_root "$work/wired"
rm -r "$work/wired/sys/class/net/wlan0"
mkdir -p "$work/wired/sys/class/net/eth0/statistics"
for f in ifindex:2 type:1 flags:0x1003 operstate:up carrier:1; do
    echo "${f#*:}" > "$work/wired/sys/class/net/eth0/${f%%:*}"
done
VANTLOW_ROOT="$work/wired" start wired
wait_colour wired ff0000 100 || fail "no meter on a wired machine ($(colour wired))"
stop "$pid"
[ "$(lines "$work/wired.err")" -eq 1 ] || fail "not one line for a machine without a wireless adapter"
grep -q "no wireless network adapter: the network meter.*stays hidden" "$work/wired.err" ||
    fail "the line does not say that the network meter stays hidden for want of a wireless adapter"

step='fallbacks'
# Starts a copy with no view asked for, in the environment given after $3, where headless
# is all that opens: its snapshot shows the meter, and one line on standard error matches
# $2. $1 names its files; $3 says what the case is.
falls_back_to_headless() {
    name=$1 pattern=$2 what=$3
    shift 3
    env -u VANTLOW_VIEW "$@" VANTLOW_SNAPSHOT="$work/$name.png" "$work/bin/vantlow" </dev/null >/dev/null \
        2>"$work/$name.err" &
    pid=$!
    started="$started $pid"
    wait_colour "$name" ff0000 100 || fail "no headless copy $what"
    [ "$(lines "$work/$name.err")" -eq 1 ] || fail "not one line $what"
    grep -q "$pattern" "$work/$name.err" || fail "the line $what does not say what failed and what runs"
    stop "$pid"
}
# DISPLAY names no server.
stale=4000
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do stale=$((stale + 1)); done
falls_back_to_headless stale "DISPLAY=:$stale.*headless" "after a stale DISPLAY" DISPLAY=":$stale"
# No DISPLAY and no terminal.
falls_back_to_headless nothing "DISPLAY is not set.*not a terminal.*headless" "without a display or a terminal"
# A view asked for that cannot open is an error.
VANTLOW_VIEW=terminal "$work/bin/vantlow" </dev/null >/dev/null 2>"$work/asked.err"
rc=$?
[ "$rc" -eq 2 ] || fail "an asked-for terminal view that cannot open exited $rc"
[ "$(lines "$work/asked.err")" -eq 1 ] || fail "not one line for the asked-for view"
rm -f "$work"/*.err
echo "vantlow as a Linux tool: all checks passed"
