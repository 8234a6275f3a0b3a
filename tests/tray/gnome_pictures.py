#!/usr/bin/python3
# tests/tray: what GNOME Shell's screenshots show of an indicator in the top bar, read with
# GdkPixbuf. Each check prints its finding and exits 0, or exits 1 when it finds nothing.
#
#   icon SHOT           the box "X Y W H" of the meter's colour in the top bar's right half
#   indicator SHOT      whether the remote desktop's indicator is in the top bar's right half
#   menu BEFORE AFTER X the rows "TOP BOTTOM" below the top bar, under column X, that a menu
#                       opened between the two screenshots covers
#   crop SHOT FILE      the top bar's right end as a PNG file
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

TOP_BAR = 32  # rows of GNOME's top bar at scale 1
METER_COLOUR = (0x99, 0x33, 0x66)  # the test's ColorBG 663399 (0x00BBGGRR)
INDICATOR_COLOUR = (0xCD, 0x93, 0x09)  # the theme's amber of the remote desktop's indicator
CROP_WIDTH = 200
MENU_ROWS = 40  # the fewest rows of a menu of two entries


class Picture:
    def __init__(self, file):
        self.image = GdkPixbuf.Pixbuf.new_from_file(file)
        self.width, self.height = self.image.get_width(), self.image.get_height()
        self.stride, self.channels = self.image.get_rowstride(), self.image.get_n_channels()
        self.pixels = self.image.get_pixels()

    def colour(self, x, y):
        at = y * self.stride + x * self.channels
        return tuple(self.pixels[at:at + 3])

    def top_bar_right(self, wanted, tolerance):
        """The pixels near the wanted colour in the top bar's right half."""
        return [(x, y) for y in range(TOP_BAR) for x in range(self.width // 2, self.width)
                if all(abs(c - w) <= tolerance for c, w in zip(self.colour(x, y), wanted))]


def icon(shot):
    # The extension draws icons a little translucent, so a colour near the meter's counts.
    found = Picture(shot).top_bar_right(METER_COLOUR, 12)
    if len(found) < 50:
        return 1
    xs, ys = [x for x, _ in found], [y for _, y in found]
    print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return 0


def indicator(shot):
    return 0 if len(Picture(shot).top_bar_right(INDICATOR_COLOUR, 8)) >= 50 else 1


def menu(before, after, column):
    before, after, x = Picture(before), Picture(after), int(column)
    changed = {y for y in range(TOP_BAR, after.height) if before.colour(x, y) != after.colour(x, y)}
    if not changed:
        return 1
    top = bottom = min(changed)
    while bottom + 1 in changed:
        bottom += 1
    if bottom - top + 1 < MENU_ROWS:
        return 1
    print(top, bottom)
    return 0


def crop(shot, file):
    picture = Picture(shot)
    picture.image.new_subpixbuf(picture.width - CROP_WIDTH, 0, CROP_WIDTH, TOP_BAR).savev(file, "png", [], [])
    return 0


CHECKS = {"icon": (icon, 1), "indicator": (indicator, 1), "menu": (menu, 3), "crop": (crop, 2)}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS or len(sys.argv) != CHECKS[sys.argv[1]][1] + 2:
        sys.exit("usage: gnome_pictures.py icon SHOT | indicator SHOT | menu BEFORE AFTER X | crop SHOT FILE")
    sys.exit(CHECKS[sys.argv[1]][0](*sys.argv[2:]))
