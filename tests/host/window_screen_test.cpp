// tests/host: what the host sees of the windows: each window's own picture across moves,
// resizes and hiding; the composed screen; hit testing, taps, the tree listing and
// broadcasts.
#include "window_fixture.h"

namespace wm_test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0),
                   kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

void Paint(HWND h, COLORREF c) {
    HDC dc = GetDC(h);
    SetBkColor(dc, c);
    const RECT all{0, 0, 4096, 4096};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    ReleaseDC(h, dc);
}

HWND Make(DWORD style, DWORD ex, HWND parent, int x, int y, int w, int h, const char16_t* cls = u"W",
          WNDPROC proc = DefWindowProcW) {
    return host::wm::CreateHostWindow(cls, u"", style, ex, x, y, w, h, parent, proc);
}

// The screen as rows of one character a pixel: r g b for the colours, '.' white, '?' other.
std::vector<std::string> Screen() {
    const host::Image image = host::wm::ComposeScreen();
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = image.At(x, y);
            row += c == kRed ? 'r' : c == kBlue ? 'b' : c == kGreen ? 'g' : c == kWhite ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using ScreenTest = WindowTest;

// Like the meters: the erase is answered without drawing, the paint covers the window.
LRESULT CALLBACK KeepPicture(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return msg == WM_ERASEBKGND ? 1 : DefWindowProcW(h, msg, wp, lp);
}

TEST_F(ScreenTest, AWindowKeepsItsPictureWhenMovedHiddenAndShown) {
    HWND h = Make(WS_POPUP | WS_VISIBLE, 0, nullptr, 0, 0, 4, 3, u"W", KeepPicture);
    Paint(h, kRed);
    HDC dc = GetDC(h);
    SetPixel(dc, 3, 2, kBlue);
    ReleaseDC(h, dc);
    const host::Image before = host::wm::WindowPixels(h);
    MoveWindow(h, 20, 10, 4, 3, FALSE);
    ShowWindow(h, SW_HIDE);
    ShowWindow(h, SW_SHOW);
    EXPECT_EQ(host::wm::WindowPixels(h).pixels, before.pixels);

    // Growing keeps what fits and starts the new part white; that part needs painting.
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    MoveWindow(h, 20, 10, 6, 3, FALSE);
    const host::Image grown = host::wm::WindowPixels(h);
    EXPECT_EQ(grown.At(3, 2), kBlue);
    EXPECT_EQ(grown.At(0, 0), kRed);
    EXPECT_EQ(grown.At(4, 0), kWhite);
    BeginPaint(h, &ps);
    EXPECT_EQ((std::array<LONG, 4>{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom}),
              (std::array<LONG, 4>{4, 0, 6, 3}));
    EndPaint(h, &ps);

    MoveWindow(h, 20, 10, 2, 2, FALSE);  // shrinking needs no paint
    MSG msg;
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    MoveWindow(h, 20, 10, 2, 2, TRUE);  // unless asked
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(host::wm::WindowPixels(h).At(1, 1), kRed);
}

TEST_F(ScreenTest, ComposeScreenStacksWindowsBottomUpAndClipsChildrenToTheirParent) {
    host::SetScreenMetrics({8, 5});
    HWND bottom = Make(WS_POPUP | WS_VISIBLE, 0, nullptr, 0, 0, 4, 3);
    HWND top = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, nullptr, 2, 1, 4, 3);
    Make(WS_POPUP | WS_VISIBLE, 0, nullptr, 1, 1, 7, 1);  // new, but below the topmost one
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, top, 3, 1, 5, 5);  // pokes out of its parent
    HWND hidden_child = Make(WS_CHILD, 0, top, 0, 0, 1, 1);
    HWND hidden = Make(WS_POPUP, WS_EX_TOPMOST, nullptr, 0, 0, 8, 5);
    Paint(bottom, kRed);
    Paint(top, kBlue);
    Paint(child, kGreen);
    Paint(hidden_child, kBlack);
    Paint(hidden, kBlack);
    Paint(GetWindow(top, GW_HWNDNEXT), kBlack);
    EXPECT_EQ(Screen(), (std::vector<std::string>{
                            "rrrr....",
                            "r?bbbb??",  // the wide black window sits between red and blue
                            "rrbbbg..",
                            "..bbbg..",
                            "........",
                        }));
    ShowWindow(top, SW_HIDE);  // takes its child along
    EXPECT_EQ(Screen()[2], "rrrr....");
}

TEST_F(ScreenTest, WindowAtPointFindsTheDeepestVisibleWindowAndTapPostsClientPoints) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, nullptr, 10, 10, 20, 20);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, top, 5, 5, 30, 5);
    Make(WS_CHILD, 0, top, 0, 0, 20, 20);  // hidden: never hit
    EXPECT_EQ(host::wm::WindowAtPoint(16, 16), child);
    EXPECT_EQ(host::wm::WindowAtPoint(12, 12), top);
    EXPECT_EQ(host::wm::WindowAtPoint(35, 16), nullptr);  // the child is clipped to its parent
    EXPECT_EQ(host::wm::WindowAtPoint(9, 9), nullptr);
    EXPECT_FALSE(host::shell::Tap(0, 0));

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);  // the paints of creation
    ASSERT_TRUE(host::shell::Tap(17, 18));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 2);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 3);
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 2);
}

TEST_F(ScreenTest, WindowTreeListsEveryWindowInPreOrderWithScreenRects) {
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, nullptr, 1, 2, 30, 20, u"A");
    Make(WS_CHILD, 0, a, 3, 4, 5, 6, u"A1");
    HWND b = Make(WS_POPUP, 0, nullptr, 0, 0, 1, 1, u"B");
    SetWindowTextW(b, u"Vantlow");
    const auto tree = host::wm::WindowTree();
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].class_name, u"B");
    EXPECT_EQ(tree[0].title, u"Vantlow");
    EXPECT_FALSE(tree[0].visible);
    EXPECT_EQ(tree[1].class_name, u"A");
    EXPECT_TRUE(tree[1].visible);
    EXPECT_EQ(tree[2].class_name, u"A1");
    EXPECT_EQ(tree[2].depth, 1);
    const RECT r = tree[2].screen_rect;
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{4, 6, 9, 12}));
}

std::vector<std::pair<HWND, WPARAM>> g_heard;
LRESULT CALLBACK Listener(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTINGCHANGE) {
        g_heard.push_back({h, wp});
        // A window that goes away while the broadcast runs is simply skipped.
        if (HWND next = GetWindow(h, GW_HWNDNEXT)) DestroyWindow(next);
    }
    return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(ScreenTest, SendToAllTopLevelGoesTopDownToTopLevelWindowsOnly) {
    g_heard.clear();
    HWND a = Make(WS_POPUP, 0, nullptr, 0, 0, 1, 1, u"A", Listener);
    HWND b = Make(WS_POPUP, 0, nullptr, 0, 0, 1, 1, u"B", Listener);
    Make(WS_CHILD, 0, a, 0, 0, 1, 1, u"A1", Listener);
    HWND c = Make(WS_POPUP, 0, nullptr, 0, 0, 1, 1, u"C", Listener);
    host::wm::SendToAllTopLevel(WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    EXPECT_EQ(g_heard, (std::vector<std::pair<HWND, WPARAM>>{{c, SETTINGCHANGE_RESET}, {a, SETTINGCHANGE_RESET}}));
    EXPECT_FALSE(IsWindow(b));
}

}  // namespace
}  // namespace wm_test
