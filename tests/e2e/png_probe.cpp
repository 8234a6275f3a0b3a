// e2e: prints the colours of a PNG at given points, so a test can compare pixels as text.
//
//   png_probe FILE [POINTS...]
//
// prints "size WxH", then for each of the POINTS:
//   X,Y          one line "X,Y RRGGBB"
//   X,Y0-Y1      a column: one line per run of equal colour, "X,Ya-Yb RRGGBB"
//   X0-X1,Y      a row: one line per run, "Xa-Xb,Y RRGGBB"
//   X0-X1,Y0-Y1  a block: "X0-X1,Y0-Y1 RRGGBB" when it is one colour, else the runs of
//                each of its rows
// Colours are written red first, as hexadecimal. Exit status 2 for bad arguments or a
// point outside the picture, 1 when the file cannot be read.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/views/png_view.h"

namespace {

bool ParseInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool ParseRange(const std::string& text, int& first, int& last) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseInt(text, first)) return false;
        last = first;
        return true;
    }
    return ParseInt(text.substr(0, dash), first) && ParseInt(text.substr(dash + 1), last) && first <= last;
}

std::string Hex(uint32_t colorref) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", colorref & 0xFF, (colorref >> 8) & 0xFF,
                  (colorref >> 16) & 0xFF);
    return buffer;
}

std::string Span(int a, int b) { return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b); }

// Prints the runs of equal colour along a line of points.
void PrintRuns(const host::Image& image, int x0, int x1, int y0, int y1) {
    const bool vertical = x0 == x1 && y0 != y1;
    const int count = vertical ? y1 - y0 + 1 : x1 - x0 + 1;
    int start = 0;
    auto at = [&](int i) { return vertical ? image.At(x0, y0 + i) : image.At(x0 + i, y0); };
    for (int i = 1; i <= count; ++i) {
        if (i < count && at(i) == at(start)) continue;
        const std::string where = vertical ? std::to_string(x0) + "," + Span(y0 + start, y0 + i - 1)
                                           : Span(x0 + start, x0 + i - 1) + "," + std::to_string(y0);
        std::cout << where << ' ' << Hex(at(start)) << '\n';
        start = i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: png_probe FILE [X,Y | X,Y0-Y1 | X0-X1,Y | X0-X1,Y0-Y1]...\n";
        return 2;
    }
    std::string error;
    auto image = host::views::ReadPngFile(argv[1], error);
    if (!image) {
        std::cerr << "png_probe: " << argv[1] << ": " << error << '\n';
        return 1;
    }
    std::cout << "size " << image->width << 'x' << image->height << '\n';
    for (int i = 2; i < argc; ++i) {
        const std::string point = argv[i];
        const auto comma = point.find(',');
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (comma == std::string::npos || !ParseRange(point.substr(0, comma), x0, x1) ||
            !ParseRange(point.substr(comma + 1), y0, y1)) {
            std::cerr << "png_probe: bad point '" << point << "'\n";
            return 2;
        }
        if (x1 >= image->width || y1 >= image->height) {
            std::cerr << "png_probe: '" << point << "' lies outside the " << image->width << 'x'
                      << image->height << " picture\n";
            return 2;
        }
        if (x0 == x1 || y0 == y1) {
            PrintRuns(*image, x0, x1, y0, y1);
            continue;
        }
        bool uniform = true;
        for (int y = y0; y <= y1 && uniform; ++y)
            for (int x = x0; x <= x1 && uniform; ++x) uniform = image->At(x, y) == image->At(x0, y0);
        if (uniform) {
            std::cout << point << ' ' << Hex(image->At(x0, y0)) << '\n';
        } else {
            for (int y = y0; y <= y1; ++y) PrintRuns(*image, x0, x1, y, y);
        }
    }
    return 0;
}
