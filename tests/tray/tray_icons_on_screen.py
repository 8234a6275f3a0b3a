"""tests/tray: where each registered StatusNotifierItem's own picture is on a screenshot.

    tray_icons_on_screen.py SCREEN.ppm

Asks the session bus's watcher for its items, reads each item's IconPixmap and ToolTip,
and finds the item's first (smallest) pixmap in the screenshot pixel for pixel: every
opaque pixel the same colour, transparent ones showing whatever lies behind. Prints one
line an item, "TITLE WIDTH HEIGHT SIZES X Y" (TITLE the tooltip's first word, SIZES the
pixmaps' sizes as WxH joined by commas, X Y where the pixmap lies on the screen, or
"- -" when it is nowhere), in the watcher's order.
"""
import os
import sys

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'lib'))
from ppm import read_ppm  # noqa: E402

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'


def items(bus):
    watcher = bus.get_object(WATCHER, '/StatusNotifierWatcher')
    names = watcher.Get(WATCHER, 'RegisteredStatusNotifierItems', dbus_interface=dbus.PROPERTIES_IFACE)
    for name in names:
        service, slash, path = str(name).partition('/')
        yield service, '/' + path if slash else '/StatusNotifierItem'


def where(pixmap, screen):
    """(x, y) of the first place where the pixmap's opaque pixels are on the screen."""
    width, height, argb = pixmap
    screen_width, screen_height, rgb = screen
    opaque = [(x, y, bytes(argb[(y * width + x) * 4 + 1:(y * width + x) * 4 + 4]))
              for y in range(height) for x in range(width) if argb[(y * width + x) * 4] == 255]
    if not opaque:
        return None
    first_x, first_y, first = opaque[0]
    for top in range(screen_height - height + 1):
        for left in range(screen_width - width + 1):
            at = ((top + first_y) * screen_width + left + first_x) * 3
            if rgb[at:at + 3] != first:
                continue
            if all(rgb[((top + y) * screen_width + left + x) * 3:((top + y) * screen_width + left + x) * 3 + 3] == colour
                   for x, y, colour in opaque):
                return left, top
    return None


def main():
    screen = read_ppm(sys.argv[1])
    bus = dbus.SessionBus()
    for service, path in items(bus):
        item = bus.get_object(service, path)
        pixmaps = item.Get(ITEM, 'IconPixmap', dbus_interface=dbus.PROPERTIES_IFACE)
        tooltip = item.Get(ITEM, 'ToolTip', dbus_interface=dbus.PROPERTIES_IFACE)
        title = (str(tooltip[2]).split() or ['?'])[0]
        sizes = ','.join('%dx%d' % (int(w), int(h)) for w, h, _ in pixmaps)
        if not pixmaps:
            print(title, 0, 0, '-', '-', '-')
            continue
        width, height, argb = int(pixmaps[0][0]), int(pixmaps[0][1]), bytes(pixmaps[0][2])
        found = where((width, height, argb), screen)
        print(title, width, height, sizes, *(found if found else ('-', '-')))


main()
