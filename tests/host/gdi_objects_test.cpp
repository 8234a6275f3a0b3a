// tests/host: contexts and GDI objects: what a new memory context holds, monochrome
// bitmaps, selection rules, refused deletions, and the leak counters.
#include "window_fixture.h"

namespace wm_test {
namespace {

class GdiObjectTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = host::wm::CreateHostWindow(u"Probe", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 32, 18, nullptr,
                                            DefWindowProcW);
    }
    HWND window = nullptr;
};

TEST_F(GdiObjectTest, GraphResourcesMadeAndReleasedInOrderLeaveNothingBehind) {
    // The sequence of a graph meter's creation and destruction.
    HDC screen = GetDC(window);
    HDC graph = CreateCompatibleDC(screen);
    HBITMAP graph_bitmap = CreateCompatibleBitmap(screen, 32, 18);
    HGDIOBJ old_graph_bitmap = SelectObject(graph, graph_bitmap);
    HDC strip = CreateCompatibleDC(screen);
    HBITMAP strip_bitmap = CreateCompatibleBitmap(screen, 2, 18);
    HGDIOBJ old_strip_bitmap = SelectObject(strip, strip_bitmap);
    EXPECT_EQ(LiveResources(), "gdi-object=2 memory-dc=2 window-dc=1");
    EXPECT_EQ(ReleaseDC(window, screen), 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old_pen = SelectObject(graph, pen);
    ASSERT_TRUE(graph && graph_bitmap && old_graph_bitmap && strip && strip_bitmap && old_strip_bitmap && pen &&
                old_pen);
    EXPECT_EQ(old_pen, GetStockObject(BLACK_PEN));  // what a new context holds

    // The graph bitmap is in colour although the context began with a monochrome one.
    SetBkColor(graph, RGB(200, 10, 10));
    const RECT all{0, 0, 32, 18};
    ExtTextOutW(graph, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    EXPECT_EQ(GetPixel(graph, 31, 17), RGB(200, 10, 10));

    EXPECT_EQ(SelectObject(graph, old_pen), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(SelectObject(strip, old_strip_bitmap), strip_bitmap);
    EXPECT_TRUE(DeleteObject(strip_bitmap));
    EXPECT_TRUE(DeleteDC(strip));
    EXPECT_EQ(SelectObject(graph, old_graph_bitmap), graph_bitmap);
    EXPECT_TRUE(DeleteObject(graph_bitmap));
    EXPECT_TRUE(DeleteDC(graph));
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiObjectTest, ObjectsStillSelectedAreNotDeletedAndShowAsLeaks) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    SelectObject(dc, bitmap);
    SelectObject(dc, pen);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));  // still there, and a new bitmap is black
    EXPECT_TRUE(DeleteDC(dc));                     // the program forgot to select back
    EXPECT_EQ(LiveResources(), "gdi-object=2");
    EXPECT_TRUE(DeleteObject(bitmap));  // free once no context holds it
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));  // already gone
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiObjectTest, ABitmapFromAFreshMemoryContextIsMonochrome) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 1);  // the classic mistake
    HGDIOBJ old = SelectObject(dc, mono);
    struct Case {
        COLORREF written, stored;
    };
    // White when the luminance is at least 128.
    const Case cases[] = {{RGB(255, 0, 0), RGB(0, 0, 0)},       {RGB(255, 255, 0), RGB(255, 255, 255)},
                          {RGB(0, 255, 0), RGB(255, 255, 255)}, {RGB(128, 128, 128), RGB(255, 255, 255)},
                          {RGB(127, 127, 127), RGB(0, 0, 0)},   {RGB(0, 0, 255), RGB(0, 0, 0)}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetPixel(dc, 0, 0, c.written), c.stored);
        SetBkColor(dc, c.written);
        const RECT r{1, 0, 2, 1};
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        MoveToEx(dc, 2, 0, nullptr);
        HPEN pen = CreatePen(PS_SOLID, 1, c.written);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        LineTo(dc, 3, 0);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
        EXPECT_EQ(GetPixel(dc, 1, 0), c.stored);
        EXPECT_EQ(GetPixel(dc, 2, 0), c.stored);
    }
    // Into a memory context holding it, a monochrome bitmap begets another one.
    HBITMAP mono2 = CreateCompatibleBitmap(dc, 1, 1);
    HDC colour_dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(window);
    HBITMAP colour = CreateCompatibleBitmap(screen, 4, 1);
    ReleaseDC(window, screen);
    HGDIOBJ old_colour = SelectObject(colour_dc, colour);
    HBITMAP colour2 = CreateCompatibleBitmap(colour_dc, 1, 1);  // a colour context begets colour

    // Colour to monochrome goes through the same rule; monochrome to colour copies as is.
    SetPixel(colour_dc, 0, 0, RGB(250, 250, 250));
    SetPixel(colour_dc, 1, 0, RGB(90, 20, 20));
    BitBlt(dc, 0, 0, 2, 1, colour_dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    BitBlt(colour_dc, 2, 0, 2, 1, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(colour_dc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(colour_dc, 3, 0), RGB(0, 0, 0));

    HDC probe = CreateCompatibleDC(nullptr);
    SelectObject(probe, mono2);
    SetPixel(probe, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(probe, 0, 0), RGB(0, 0, 0));
    SelectObject(probe, colour2);
    SetPixel(probe, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(probe, 0, 0), RGB(255, 0, 0));

    DeleteDC(probe);
    SelectObject(colour_dc, old_colour);
    SelectObject(dc, old);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(mono), static_cast<HGDIOBJ>(mono2), static_cast<HGDIOBJ>(colour),
                      static_cast<HGDIOBJ>(colour2)})
        EXPECT_TRUE(DeleteObject(o));
    DeleteDC(colour_dc);
    DeleteDC(dc);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiObjectTest, SelectionRules) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(window);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 2, 2);
    HGDIOBJ default_bitmap = SelectObject(a, bitmap);
    ASSERT_NE(default_bitmap, nullptr);
    EXPECT_EQ(SelectObject(a, bitmap), bitmap);       // already there
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);      // one context at a time
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr); // bitmaps go into memory contexts only
    EXPECT_EQ(SelectObject(b, default_bitmap), default_bitmap);  // the stock bitmap is shared
    EXPECT_EQ(SelectObject(a, default_bitmap), bitmap);
    EXPECT_EQ(SelectObject(b, bitmap), default_bitmap);  // free again
    EXPECT_FALSE(DeleteObject(default_bitmap));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(SelectObject(a, GetStockObject(WHITE_PEN)), GetStockObject(BLACK_PEN));

    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    SelectObject(a, pen);
    SelectObject(screen, pen);  // a pen may sit in several contexts
    SelectObject(a, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(ReleaseDC(window, screen), 1);
    EXPECT_TRUE(DeleteObject(pen));

    EXPECT_EQ(SelectObject(a, nullptr), nullptr);
    EXPECT_EQ(SelectObject(a, reinterpret_cast<HGDIOBJ>(b)), nullptr);  // a context is no object
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(a)));
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(100), nullptr);

    SelectObject(b, default_bitmap);
    DeleteObject(bitmap);
    DeleteDC(a);
    DeleteDC(b);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiObjectTest, ContextsGoBackOnlyTheWayTheyCame) {
    HDC window_dc = GetDC(window);
    HDC memory_dc = CreateCompatibleDC(window_dc);
    EXPECT_FALSE(DeleteDC(window_dc));
    EXPECT_EQ(ReleaseDC(window, memory_dc), 0);
    EXPECT_EQ(ReleaseDC(nullptr, window_dc), 0);  // not the window it came from
    EXPECT_EQ(LiveResources(), "memory-dc=1 window-dc=1");
    EXPECT_EQ(ReleaseDC(window, window_dc), 1);
    EXPECT_EQ(ReleaseDC(window, window_dc), 0);
    EXPECT_TRUE(DeleteDC(memory_dc));
    EXPECT_FALSE(DeleteDC(memory_dc));
    EXPECT_EQ(CreateCompatibleDC(memory_dc), nullptr);  // a dead context makes nothing
    EXPECT_EQ(CreateCompatibleBitmap(memory_dc, 2, 2), nullptr);
    EXPECT_EQ(LiveResources(), "");

    HDC screen = GetDC(nullptr);  // screen-compatible, with no pixels of its own
    EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 5, -1), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 32767, 32767), nullptr);  // too large to hold
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(GdiObjectTest, WindowContextsDrawOnTheWindowAndOutliveItHarmlessly) {
    HDC dc = GetDC(window);
    SetPixel(dc, 31, 17, RGB(1, 2, 3));
    EXPECT_EQ(host::wm::WindowPixels(window).At(31, 17), RGB(1, 2, 3));
    EXPECT_EQ(SetPixel(dc, 32, 0, 0), CLR_INVALID);  // clipped to the window
    // Resized while the context is open: the context draws on the window's new size.
    ASSERT_TRUE(MoveWindow(window, 0, 0, 40, 18, FALSE));
    EXPECT_EQ(SetPixel(dc, 39, 0, RGB(4, 5, 6)), RGB(4, 5, 6));
    EXPECT_EQ(host::wm::WindowPixels(window).At(39, 0), RGB(4, 5, 6));
    EXPECT_EQ(host::wm::WindowPixels(window).At(31, 17), RGB(1, 2, 3));
    DestroyWindow(window);
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);  // the window is gone: nothing to draw on
    EXPECT_TRUE(LineTo(dc, 5, 5));
    EXPECT_EQ(LiveResources(), "window-dc=1");
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(LiveResources(), "");
}

}  // namespace
}  // namespace wm_test
