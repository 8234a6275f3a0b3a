// wine: compares a snapshot that vantlow-emu wrote (PNG) with the same moment under Wine
// (PPM, with the rectangles of the program's visible windows beside it), pixel for
// pixel inside those rectangles.
//
//   compare_snapshot EMU.png WINE.ppm WINE.ppm.rects
//
// Prints "same" or each differing pixel (at most 20) with both colours; exit status 0
// when they agree, 1 when they differ, 2 when a file cannot be read.
//
//   compare_snapshot --icons EMU.png WINE.ppm X,Y,W,H ID:SIDE[,ID:SIDE...]
//
// The notification icons the emulator lists (left to right, in its taskbar X,Y,W,H) must
// each be on Wine's screen exactly once with the same pixels, each right next to the one
// before it, on its right: the same order, nothing between. Prints "icon ID X,Y" (the
// icon's centre on Wine's screen) for each found, and what is wrong for the others.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/views/png_view.h"

namespace {

// Reads a binary PPM (P6, 8 bits) as COLORREF pixels.
bool ReadPpm(const std::string& path, host::Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(file >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 ||
        width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    file.get();
    image = host::Image(width, height);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        if (!file.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()))) return false;
        for (int x = 0; x < width; ++x)
            image.At(x, y) = uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 |
                             uint32_t(row[x * 3 + 2]) << 16;
    }
    return true;
}

std::string Hex(uint32_t colorref) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", colorref & 0xFF, (colorref >> 8) & 0xFF,
                  (colorref >> 16) & 0xFF);
    return buffer;
}

struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct EmulatorIcon {
    int id = 0;
    int side = 0;
};

// "ID:SIDE,ID:SIDE..."; false for anything else.
bool ReadIconList(const std::string& text, std::vector<EmulatorIcon>& icons) {
    std::istringstream fields(text);
    std::string item;
    while (std::getline(fields, item, ',')) {
        EmulatorIcon icon;
        char colon = 0;
        std::istringstream one(item);
        if (!(one >> icon.id >> colon >> icon.side) || colon != ':' || icon.side <= 0 ||
            icon.side > 256 || !one.eof())
            return false;
        icons.push_back(icon);
    }
    return !icons.empty();
}

bool SamePicture(const host::Image& a, int ax, int ay, const host::Image& b, int bx, int by, int side) {
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if ((a.At(ax + x, ay + y) & 0xFFFFFF) != (b.At(bx + x, by + y) & 0xFFFFFF)) return false;
    return true;
}

// Finds each of the emulator's icons on Wine's screen, in the emulator's order.
int CompareIcons(const host::Image& emu, const host::Image& wine, const Area& taskbar,
                 const std::vector<EmulatorIcon>& icons) {
    int largest = 0;
    for (const EmulatorIcon& icon : icons) largest = std::max(largest, icon.side);
    const int cell = largest + 8;
    const int count = static_cast<int>(icons.size());
    int failures = 0;
    int previous_x = -1;
    for (int i = 0; i < count; ++i) {
        const int side = icons[i].side;
        const int left = taskbar.right - 8 - count * cell + i * cell + 4;
        const int top = taskbar.top + (taskbar.bottom - taskbar.top - largest) / 2;
        if (left < 0 || top < 0 || left + side > emu.width || top + side > emu.height) {
            std::cout << "icon " << icons[i].id << " lies outside the emulator's screen\n";
            return 2;
        }
        int found = 0, found_x = 0, found_y = 0;
        for (int y = 0; y + side <= wine.height; ++y)
            for (int x = 0; x + side <= wine.width; ++x)
                if (SamePicture(emu, left, top, wine, x, y, side) && found++ == 0) {
                    found_x = x;
                    found_y = y;
                }
        if (found != 1) {
            std::cout << "icon " << icons[i].id << " (" << side << 'x' << side << " at " << left
                      << ',' << top << " in the emulator) is on Wine's screen " << found
                      << " times\n";
            ++failures;
            continue;
        }
        std::cout << "icon " << icons[i].id << ' ' << found_x + side / 2 << ','
                  << found_y + side / 2 << '\n';
        // Next to it: another icon between them would leave a gap of two cells.
        if (found_x <= previous_x || (i > 0 && found_x - previous_x >= 2 * side)) {
            std::cout << "icon " << icons[i].id << " is not next to the icon before it, on its right\n";
            ++failures;
        }
        previous_x = found_x;
    }
    return failures ? 1 : 0;
}

int IconsMain(int argc, char** argv) {
    Area taskbar;
    std::vector<EmulatorIcon> icons;
    int width = 0, height = 0;
    if (argc != 6 || std::sscanf(argv[4], "%d,%d,%d,%d", &taskbar.left, &taskbar.top, &width,
                                 &height) != 4 || width <= 0 || height <= 0 ||
        !ReadIconList(argv[5], icons)) {
        std::cerr << "usage: compare_snapshot --icons EMU.png WINE.ppm X,Y,W,H ID:SIDE[,ID:SIDE...]\n";
        return 2;
    }
    taskbar.right = taskbar.left + width;
    taskbar.bottom = taskbar.top + height;
    std::string error;
    auto emu = host::views::ReadPngFile(argv[2], error);
    if (!emu) {
        std::cerr << "compare_snapshot: " << argv[2] << ": " << error << '\n';
        return 2;
    }
    host::Image wine;
    if (!ReadPpm(argv[3], wine)) {
        std::cerr << "compare_snapshot: " << argv[3] << ": not a readable PPM\n";
        return 2;
    }
    return CompareIcons(*emu, wine, taskbar, icons);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--icons") return IconsMain(argc, argv);
    if (argc != 4) {
        std::cerr << "usage: compare_snapshot EMU.png WINE.ppm WINE.ppm.rects\n";
        return 2;
    }
    std::string error;
    auto emu = host::views::ReadPngFile(argv[1], error);
    if (!emu) {
        std::cerr << "compare_snapshot: " << argv[1] << ": " << error << '\n';
        return 2;
    }
    host::Image wine;
    if (!ReadPpm(argv[2], wine)) {
        std::cerr << "compare_snapshot: " << argv[2] << ": not a readable PPM\n";
        return 2;
    }
    if (emu->width != wine.width || emu->height != wine.height) {
        std::cout << "screen sizes differ: " << emu->width << 'x' << emu->height << " and "
                  << wine.width << 'x' << wine.height << '\n';
        return 1;
    }
    std::ifstream rects(argv[3]);
    if (!rects) {
        std::cerr << "compare_snapshot: " << argv[3] << ": cannot be read\n";
        return 2;
    }
    int differences = 0, compared = 0;
    std::string line;
    while (std::getline(rects, line)) {
        std::istringstream fields(line);
        int left, top, width, height;
        if (!(fields >> left >> top >> width >> height)) continue;
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                if (x < 0 || y < 0 || x >= wine.width || y >= wine.height) continue;
                ++compared;
                const uint32_t a = emu->At(x, y) & 0xFFFFFF, b = wine.At(x, y) & 0xFFFFFF;
                if (a == b) continue;
                if (++differences <= 20)
                    std::cout << x << ',' << y << " emu " << Hex(a) << " wine " << Hex(b) << '\n';
            }
        }
    }
    if (differences > 0) {
        std::cout << differences << " of " << compared << " pixels differ\n";
        return 1;
    }
    std::cout << "same (" << compared << " pixels)\n";
    return 0;
}
