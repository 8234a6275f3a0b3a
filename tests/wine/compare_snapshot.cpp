// wine: compares a snapshot that vantlow-emu wrote (PNG) with the same moment under Wine
// (PPM, with the rectangles of the program's visible windows beside it), pixel for
// pixel inside those rectangles.
//
//   compare_snapshot EMU.png WINE.ppm WINE.ppm.rects
//
// Prints "same" or each differing pixel (at most 20) with both colours; exit status 0
// when they agree, 1 when they differ, 2 when a file cannot be read.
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

}  // namespace

int main(int argc, char** argv) {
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
