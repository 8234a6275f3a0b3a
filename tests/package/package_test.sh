#!/bin/sh
# package: the Debian package checked as a user meets it: lintian finds nothing to report,
# apt would install it, it holds what it should, its desktop entry is valid (with its
# icon) and its man pages render without a warning; then the package is unpacked into a scratch folder and
# the unpacked vantlow is run there, with HOME a scratch folder too: the X11 view loads
# from the unpacked tree on an X server of the test's own, and a copy of the executable
# without its tree names the places it looked for the view. The unpacked vantlow then goes
# through the live program's own end-to-end runs: its command line beside a running copy,
# its settings from ~/.config, a change restarting it in place, one copy per screen with a
# terminal copy beside an X11 copy. Every wait is bounded; only the processes started here
# are ever signalled.
#
#   package_test.sh DEB PNG_PROBE
#
# Each check is a function run by `check`, in the list at the end; a new check is a
# function added to it. They share $tree (the unpacked package), $home (the scratch HOME,
# XDG_CONFIG_HOME unset), the fixture machine in VANTLOW_ROOT and, once x_server has
# started it, the X display $display.
set -u
deb=$(realpath "$1")
png_probe=$(realpath "$2")
e2e=$(realpath "$(dirname "$0")/../live_e2e")
vantlow=/nonexistent  # tests/lib/live_run.sh's copy_vantlow is not used here
. "$(dirname "$0")/../lib/live_run.sh"
step=setup
fail() {
    echo "FAIL ($step): $*" >&2
    for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
check() { # NAME FUNCTION
    step=$1
    "$2"
    echo "ok: $1"
}

tree=$work/tree
home=$work/home
mkdir -p "$home"
export HOME="$home"
unset XDG_CONFIG_HOME VANTLOW_VIEW VANTLOW_SCREEN VANTLOW_SNAPSHOT VANTLOW_X11_OVERRIDE_REDIRECT DISPLAY WAYLAND_DISPLAY

# A fixture machine, so that nothing depends on this one's figures and interfaces, and a
# scope of single instances of the test's own (it follows VANTLOW_ROOT).
fixture_root "$work/root"
export VANTLOW_ROOT="$work/root"

# Starts Xvfb on a free display, once; its name in $display.
display=""
x_server() {
    [ -n "$display" ] || start_server Xvfb -screen 0 1024x768x24
}

check_lintian() {
    lintian --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1 || fail "lintian reports errors or warnings"
}

check_apt_accepts() {
    # Every dependency resolves on this system, as `apt install ./vantlow_*.deb` needs.
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.out" 2>&1 ||
        fail "apt would not install the package"
}

check_unpack() {
    dpkg-deb -x "$deb" "$tree" || fail "cannot unpack $deb"
    for path in usr/bin/vantlow usr/bin/vantlow-settings usr/bin/vantlow-emu usr/lib/vantlow/vantlow-x11.so usr/lib/vantlow/vantlow-wayland.so \
        usr/share/man/man1/vantlow.1.gz usr/share/man/man1/vantlow-settings.1.gz usr/share/man/man1/vantlow-emu.1.gz \
        usr/share/man/man5/vantlow.ini.5.gz usr/share/applications/vantlow.desktop \
        usr/share/icons/hicolor/scalable/apps/vantlow.svg \
        usr/share/doc/vantlow/copyright usr/share/doc/vantlow/changelog.Debian.gz \
        usr/share/doc/vantlow/settings.md usr/share/doc/vantlow/examples/vantlow.ini.txt \
        usr/share/doc/vantlow/examples/three-meters.vts usr/share/doc/vantlow/examples/three-meters.ini; do
        [ -f "$tree/$path" ] || fail "the package lacks /$path"
    done
    # Every picture the settings reference shows is there beside it.
    for picture in $(sed -n 's/.*](\(settings\/[^)]*\.png\)).*/\1/p' "$tree/usr/share/doc/vantlow/settings.md"); do
        [ -f "$tree/usr/share/doc/vantlow/$picture" ] || fail "settings.md shows $picture, which the package lacks"
    done
    # The dependencies were computed from the binaries: the X and Wayland libraries the
    # views' modules need are among them.
    dpkg-deb -f "$deb" Depends | grep -q 'libx11-6' || fail "Depends does not name libx11-6"
    dpkg-deb -f "$deb" Depends | grep -q 'libwayland-client0' || fail "Depends does not name libwayland-client0"
    # ...and so is sd-bus's library, which the live device's ModemManager client needs.
    dpkg-deb -f "$deb" Depends | grep -q 'libsystemd0' || fail "Depends does not name libsystemd0"
}

check_desktop_entry() {
    desktop-file-validate "$tree/usr/share/applications/vantlow.desktop" >"$work/desktop.out" 2>&1 ||
        fail "desktop-file-validate refuses the desktop entry"
    [ ! -s "$work/desktop.out" ] || fail "desktop-file-validate has remarks"
    grep -qx 'Exec=vantlow' "$tree/usr/share/applications/vantlow.desktop" || fail "the entry does not start vantlow"
    # Skipped once vantlow is gone; its icon is the package's own, a well-formed SVG.
    grep -qx 'TryExec=vantlow' "$tree/usr/share/applications/vantlow.desktop" || fail "the entry has no TryExec"
    grep -qx 'Icon=vantlow' "$tree/usr/share/applications/vantlow.desktop" || fail "the entry has no icon"
    python3 -c 'import sys, xml.dom.minidom
svg = xml.dom.minidom.parse(sys.argv[1]).documentElement
sys.exit(svg.tagName != "svg" or svg.namespaceURI != "http://www.w3.org/2000/svg")' \
        "$tree/usr/share/icons/hicolor/scalable/apps/vantlow.svg" >"$work/icon.out" 2>&1 ||
        fail "the icon is no well-formed SVG"
}

check_man_pages() {
    man="$tree/usr/share/man"
    sh "$(dirname "$0")/check_man_pages.sh" "$tree/usr/share/doc/vantlow/examples/vantlow.ini.txt" \
        "$man/man1/vantlow.1.gz" "$man/man1/vantlow-settings.1.gz" "$man/man1/vantlow-emu.1.gz" \
        "$man/man5/vantlow.ini.5.gz" >"$work/man.out" 2>&1 || fail "the man pages do not render cleanly"
}

check_example_preview() {
    # The preview of all three meters, run as its first lines say, from a folder of the
    # user's: it plays to its end and leaves both pictures there.
    examples=$tree/usr/share/doc/vantlow/examples
    mkdir -p "$work/preview"
    (cd "$work/preview" && "$tree/usr/bin/vantlow-emu" --ini "$examples/three-meters.ini" \
        --script "$examples/three-meters.vts") >"$work/preview.out" 2>&1 || fail "the three-meter preview fails"
    grep -q '^hangup "Mobile Data"$' "$work/preview.out" || fail "the three-meter preview hangs nothing up"
    for picture in three-meters.png three-meters-landscape.png; do
        [ -s "$work/preview/$picture" ] || fail "the three-meter preview leaves no $picture"
    done
}

check_x11_from_tree() {
    # DISPLAY reaches a server: the unpacked vantlow shows its meter through the module of
    # the unpacked tree, found from its own folder.
    x_server
    DISPLAY=$display "$tree/usr/bin/vantlow" >"$work/x11.out" 2>&1 &
    pid=$!
    started="$started $pid"
    retry 200 window_of "$display" "$pid" Vantlow || fail "no meter window of the unpacked vantlow"
    grep -q " $tree/usr/lib/vantlow/vantlow-x11.so\$" "/proc/$pid/maps" ||
        fail "the X11 view was not loaded from $tree/usr/lib/vantlow"
    kill -TERM "$pid"
    wait_end "$pid" 100 || fail "SIGTERM did not end vantlow"
    [ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
}

check_module_missing() {
    # The executable alone, away from its tree: asked for the X11 view, it names the two
    # places it looked and does not start.
    x_server
    mkdir -p "$work/alone/bin"
    cp "$tree/usr/bin/vantlow" "$work/alone/bin/"
    VANTLOW_VIEW=x11 DISPLAY=$display timeout 20 "$work/alone/bin/vantlow" >"$work/alone.out" 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "without its module vantlow exited with $status, not 2"
    for tried in "$work/alone/bin/vantlow-x11.so" "$work/alone/bin/../lib/vantlow/vantlow-x11.so"; do
        grep -qF "$tried" "$work/alone.out" || fail "the error does not name $tried"
    done
}

check_linux_tool() {
    # The unpacked vantlow, through the runs the build tree's copy passes: each keeps its
    # own scratch HOME, fixture machine and processes.
    sh "$e2e/linux_tool_e2e.sh" "$tree/usr/bin/vantlow" "$png_probe" >"$work/tool.out" 2>&1 ||
        fail "the unpacked vantlow as a Linux tool: $(tail -n 5 "$work/tool.out")"
}

check_screens() {
    sh "$e2e/screens_e2e.sh" "$tree/usr/bin/vantlow" >"$work/screens.out" 2>&1 ||
        fail "the unpacked vantlow on several screens: $(tail -n 5 "$work/screens.out")"
}

check lintian check_lintian
check 'apt accepts it' check_apt_accepts
check contents check_unpack
check 'desktop entry' check_desktop_entry
check 'man pages' check_man_pages
check 'the three-meter preview' check_example_preview
check 'X11 view from the unpacked tree' check_x11_from_tree
check 'X11 module missing' check_module_missing
check 'command line, settings and restart' check_linux_tool
check 'one copy per screen' check_screens
echo "the package: all checks passed"
