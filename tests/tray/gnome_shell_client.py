#!/usr/bin/python3
# tests/tray: GNOME Shell's screenshots and a pointer of its remote desktop, one
# command a line on standard input, each answered "ok" (or "error: why") on standard output.
#
#   shot X Y W H FILE   the screen's area as a PNG file (written by the shell, so FILE's
#                       folder must be the shell user's)
#   desktop             the remote desktop started, for the commands below
#   move X Y W H        the pointer to X Y of the screen, which is W by H pixels
#   click               a left click where the pointer is
#
# The shell takes screenshots only for a caller that owns one of the names it trusts, so this
# client owns org.gnome.Screenshot first; it says "ready" once it does.
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

TIMEOUT_MS = 20000
BUTTON_LEFT = 0x110  # the evdev code of the left button
STEP = 16  # pixels of one motion
DO_NOT_QUEUE = 4  # RequestName's flag and answer
PRIMARY_OWNER = 1

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(destination, path, interface, method, arguments, reply="()"):
    return bus.call_sync(destination, path, interface, method, arguments,
                         GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()


class RemoteDesktop:
    """A remote desktop session of the shell's compositor: its pointer is a virtual
    device, so nothing of this machine's input is used. While it runs, the shell shows an
    indicator of it in the top bar."""

    def __init__(self):
        self.session = None

    def start(self):
        if self.session is not None:
            raise RuntimeError("the remote desktop runs already")
        (path,) = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                       "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)")
        call("org.gnome.Mutter.RemoteDesktop", path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", None)
        self.session = path

    def notify(self, method, arguments):
        if self.session is None:
            raise RuntimeError("the remote desktop is not started")
        call("org.gnome.Mutter.RemoteDesktop", self.session, "org.gnome.Mutter.RemoteDesktop.Session",
             method, arguments)

    def move(self, x, y, width, height):
        # Without a screen cast stream there is no absolute motion: the pointer goes to the
        # screen's bottom right corner, where the compositor holds it (the top left one is
        # the shell's hot corner, which opens the overview), then to the place in short
        # steps, as a hand moves it.
        self.notify("NotifyPointerMotionRelative", GLib.Variant("(dd)", (100000.0, 100000.0)))
        dx, dy = int(x) - (int(width) - 1), int(y) - (int(height) - 1)
        steps = max(1, (max(abs(dx), abs(dy)) + STEP - 1) // STEP)
        for _ in range(steps):
            self.notify("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx / steps, dy / steps)))

    def click(self):
        for pressed in (True, False):
            self.notify("NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))


def shot(x, y, width, height, file):
    success, written = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                            "org.gnome.Shell.Screenshot", "ScreenshotArea",
                            GLib.Variant("(iiiibs)", (int(x), int(y), int(width), int(height), False, file)),
                            "(bs)")
    if not success:
        raise RuntimeError("the shell took no screenshot into " + file)
    if written != file:
        raise RuntimeError("the shell wrote the screenshot to " + written)


def main():
    (answer,) = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                     GLib.Variant("(su)", ("org.gnome.Screenshot", DO_NOT_QUEUE)), "(u)")
    if answer != PRIMARY_OWNER:
        print("error: org.gnome.Screenshot is owned by another client", flush=True)
        return 1
    print("ready", flush=True)
    desktop = RemoteDesktop()
    commands = {
        "shot": lambda words: shot(*words),
        "desktop": lambda words: desktop.start(*words),
        "move": lambda words: desktop.move(*words),
        "click": lambda words: desktop.click(*words),
    }
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] not in commands:
                raise ValueError("unknown command " + words[0])
            commands[words[0]](words[1:])
            print("ok", flush=True)
        except (GLib.Error, RuntimeError, ValueError, TypeError, KeyError) as error:
            print("error:", error, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
