// oracle: the drawing cases. Each draws on a fresh 16 x 16 surface made like the graph's
// (compatible with the screen) and reports the pixels that are not background.
#include "drawing_oracle.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

const int kSide = 16;
const COLORREF kBackground = RGB(0, 0, 0);
const COLORREF kInk = RGB(255, 255, 255);
const COLORREF kOther = RGB(255, 0, 0);

struct Surface {
    HDC screen = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ oldPen = nullptr;

    Surface() {
        screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
        oldBitmap = SelectObject(dc, bitmap);
        Fill(0, 0, kSide, kSide, kBackground);
        pen = CreatePen(PS_SOLID, 1, kInk);
        oldPen = SelectObject(dc, pen);
    }
    ~Surface() {
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void Fill(int left, int top, int right, int bottom, COLORREF color) {
        RECT r;
        r.left = left;
        r.top = top;
        r.right = right;
        r.bottom = bottom;
        SetBkColor(dc, color);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    }

    // "x,y" of every pixel that is not background, row by row; other colours than the
    // ink are named after the point.
    std::string Pixels() const {
        std::string out;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                if (c == kBackground) continue;
                char buffer[32];
                if (c == kInk)
                    std::snprintf(buffer, sizeof buffer, " %d,%d", x, y);
                else
                    std::snprintf(buffer, sizeof buffer, " %d,%d=%06lx", x, y, (unsigned long)c);
                out += buffer;
            }
        }
        return out.empty() ? " none" : out;
    }
};

void Add(std::string& out, const std::string& name, const std::string& result) {
    out += name;
    out += ":";
    out += result;
    out += "\n";
}

std::string Name(const char* format, int a, int b, int c, int d) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

// Single lines from the middle in every direction and slope up to 7 pixels each way:
// halfway crossings, octant edges and both directions of every line.
void Lines(std::string& out) {
    for (int dy = -7; dy <= 7; ++dy) {
        for (int dx = -7; dx <= 7; ++dx) {
            Surface s;
            MoveToEx(s.dc, 8, 8, nullptr);
            LineTo(s.dc, 8 + dx, 8 + dy);
            Add(out, Name("line 8,8 to %d,%d", 8 + dx, 8 + dy, 0, 0), s.Pixels());
        }
    }
}

// Lines that start or end outside the surface, or pass by it.
void ClippedLines(std::string& out) {
    const int lines[][4] = {{-5, -5, 20, 20}, {-3, 4, 19, 9},  {20, 3, -4, 12}, {4, -9, 9, 30},
                            {15, 15, 30, 2},  {-6, 0, 0, -6}, {-40, 7, 50, 8}, {7, 50, 8, -40},
                            {0, 0, 16, 0},    {15, 0, 15, 16}, {16, 16, 0, 0}, {-1, 15, 16, 14}};
    for (const auto& l : lines) {
        Surface s;
        MoveToEx(s.dc, l[0], l[1], nullptr);
        LineTo(s.dc, l[2], l[3]);
        Add(out, Name("clipped line %d,%d to %d,%d", l[0], l[1], l[2], l[3]), s.Pixels());
    }
}

// The plot line of a meter: from the previous point, one column left of the new one's
// first column, to the new column's last pixel, then one more step that paints the end.
void PlotSegments(std::string& out) {
    for (int width = 1; width <= 4; ++width) {
        for (int rise = -5; rise <= 5; ++rise) {
            Surface s;
            const int left = 6, y0 = 8;
            MoveToEx(s.dc, left - 1, y0, nullptr);
            LineTo(s.dc, left + width - 1, y0 + rise);
            LineTo(s.dc, left + width, y0 + rise);
            Add(out, Name("plot width %d from %d to %d", width, y0, y0 + rise, 0), s.Pixels());
        }
    }
}

// Opaque fills: ordered, inverted either way or both, empty, and partly or wholly outside.
void OpaqueFills(std::string& out) {
    const int rects[][4] = {{2, 3, 5, 6},   {5, 3, 2, 6},     {2, 6, 5, 3},   {5, 6, 2, 3},
                            {4, 4, 4, 9},   {4, 4, 9, 4},     {-3, -2, 2, 2}, {14, 14, 20, 25},
                            {16, 0, 20, 5}, {-5, -5, -1, -1}, {3, 9, 1, 20},  {0, 0, 16, 16}};
    for (const auto& r : rects) {
        Surface s;
        s.Fill(r[0], r[1], r[2], r[3], kInk);
        Add(out, Name("opaque fill %d,%d,%d,%d", r[0], r[1], r[2], r[3]), s.Pixels());
    }
}

// Copies: the graph's scroll within one surface, and copies between surfaces with
// clipping on every side.
void Copies(std::string& out) {
    for (int shift = 1; shift <= 4; ++shift) {
        Surface s;
        for (int x = 0; x < kSide; x += 3) s.Fill(x, 2, x + 1, 4 + x % 5, kInk);
        s.Fill(13, 10, 16, 11, kOther);
        BitBlt(s.dc, 0, 0, kSide - shift, kSide, s.dc, shift, 0, SRCCOPY);
        Add(out, Name("scroll left by %d", shift, 0, 0, 0), s.Pixels());
    }
    const int copies[][4] = {{0, 0, 0, 0}, {3, 2, 0, 0}, {-2, -3, 0, 0}, {12, 13, 0, 0},
                             {0, 0, 5, 6}, {0, 0, -2, 1}, {4, 4, 10, 12}};
    for (const auto& c : copies) {
        Surface from;
        from.Fill(1, 1, 5, 3, kInk);
        from.Fill(2, 3, 4, 6, kOther);
        Surface to;
        BitBlt(to.dc, c[0], c[1], 6, 6, from.dc, c[2], c[3], SRCCOPY);
        Add(out, Name("copy 6x6 to %d,%d from %d,%d", c[0], c[1], c[2], c[3]), to.Pixels());
    }
}

// A pen of another colour, and a line over a fill.
void Colours(std::string& out) {
    Surface s;
    s.Fill(0, 0, 8, 8, RGB(0, 0, 0x60));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(0xFF, 0x80, 0x01));
    HGDIOBJ old = SelectObject(s.dc, red);
    MoveToEx(s.dc, 0, 2, nullptr);
    LineTo(s.dc, 12, 5);
    SelectObject(s.dc, old);
    DeleteObject(red);
    Add(out, "coloured pen over a fill", s.Pixels());
}

}  // namespace

std::string RunDrawingCases() {
    std::string out;
    Lines(out);
    ClippedLines(out);
    PlotSegments(out);
    OpaqueFills(out);
    Copies(out);
    Colours(out);
    return out;
}
