// tests/host: the window tree: z-order and GetWindow walks, names and texts, geometry,
// visibility, window longs and subclassing, and the refusal of dead or foreign handles.
#include "window_fixture.h"

#include <array>

namespace wm_test {
namespace {

// Creates a host window with DefWindowProcW as its procedure; the defaults give a hidden 10x10
// popup at 0,0 with no parent, so visibility and parentage are opt-in per test.
HWND Make(const char16_t* cls, const char16_t* title, DWORD style = WS_POPUP, DWORD ex = 0,
          HWND parent = nullptr, int x = 0, int y = 0, int w = 10, int h = 10) {
    return host::wm::CreateHostWindow(cls, title, style, ex, x, y, w, h, parent, DefWindowProcW);
}

// Follows GW_HWNDNEXT from first until it yields null, giving first and every sibling below it in
// z-order; a null first gives an empty list.
std::vector<HWND> Walk(HWND first) {
    std::vector<HWND> out;
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
}

using WindowTreeTest = WindowTest;

// Creation order is a, topmost, b, yet the expected order is topmost, b, a: each new window goes
// above its plain siblings but stays below any topmost one.
TEST_F(WindowTreeTest, NewWindowsGoOnTopOfSiblingsAndTopmostOnesStayAbove) {
    HWND a = Make(u"A", u"");
    HWND topmost = Make(u"T", u"", WS_POPUP, WS_EX_TOPMOST);
    HWND b = Make(u"B", u"");
    HWND a1 = Make(u"A1", u"", WS_CHILD, 0, a);
    HWND a2 = Make(u"A2", u"", WS_CHILD, 0, a);

    // A null window with GW_CHILD stands for the root, so it names the top of the top-level list.
    EXPECT_EQ(GetWindow(nullptr, GW_CHILD), topmost);
    EXPECT_EQ(Walk(GetWindow(nullptr, GW_CHILD)), (std::vector<HWND>{topmost, b, a}));
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(topmost, GW_HWNDPREV), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), topmost);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);

    EXPECT_EQ(GetWindow(a, GW_CHILD), a2);
    EXPECT_EQ(Walk(a2), (std::vector<HWND>{a2, a1}));
    EXPECT_EQ(GetWindow(a1, GW_HWNDFIRST), a2);
    EXPECT_EQ(GetWindow(a1, GW_CHILD), nullptr);
    EXPECT_EQ(GetWindow(a1, GW_OWNER), nullptr);
    EXPECT_EQ(GetParent(a1), a);
    // A relation code the host does not know yields null rather than failing loudly.
    EXPECT_EQ(GetWindow(a, 99), nullptr);
}

// A popup given a child as parent is owned by that child's top-level ancestor; GetParent then
// returns the owner for the popup but null for the overlapped window, though both are owned.
TEST_F(WindowTreeTest, OwnedWindowsAreTopLevelAndGetParentNamesThePopupsOwner) {
    HWND owner = Make(u"Owner", u"");
    HWND child = Make(u"Child", u"", WS_CHILD, 0, owner);
    HWND popup = Make(u"Popup", u"", WS_POPUP, 0, child);  // owner given through a child
    HWND overlapped = Make(u"Overlapped", u"", WS_OVERLAPPED, 0, owner);

    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner);
    EXPECT_EQ(GetWindow(overlapped, GW_OWNER), owner);
    EXPECT_EQ(GetParent(overlapped), nullptr);
    // Owned windows stay top-level siblings of their owner, newest above.
    EXPECT_EQ(Walk(GetWindow(nullptr, GW_CHILD)), (std::vector<HWND>{overlapped, popup, owner}));
    EXPECT_EQ(GetParent(owner), nullptr);
}

TEST_F(WindowTreeTest, FindWindowSearchesTopLevelWindowsByClassAndTitleIgnoringCase) {
    HWND tray = Make(u"Tray", u"first");
    HWND host = Make(u"Host", u"");
    Make(u"HHTaskBar", u"inner", WS_CHILD, 0, host);  // children are not searched
    HWND tray2 = Make(u"Tray", u"second");

    EXPECT_EQ(FindWindowW(u"Tray", nullptr), tray2);  // top of the z-order first
    EXPECT_EQ(FindWindowW(u"tRAY", u"FIRST"), tray);
    EXPECT_EQ(FindWindowW(nullptr, u"first"), tray);
    EXPECT_EQ(FindWindowW(u"HHTaskBar", nullptr), nullptr);
    // The title must match whole; a prefix is no match.
    EXPECT_EQ(FindWindowW(u"Tray", u"firs"), nullptr);
    DestroyWindow(tray2);
    EXPECT_EQ(FindWindowW(u"Tray", nullptr), tray);
}

TEST_F(WindowTreeTest, TextCallsCopyWhatFitsWithATerminator) {
    HWND h = Make(u"Dialog", u"Vantlow");
    struct Case {
        int max;
        int result;
        std::u16string text;  // what the buffer holds afterwards
    };
    // The max count includes the terminator: max 7 copies six characters plus the null and returns
    // 6; max 1 has room only for the terminator; 0 or negative leaves the buffer untouched.
    const Case cases[] = {
        {256, 7, u"Vantlow"}, {8, 7, u"Vantlow"}, {7, 6, u"Vantlo"}, {1, 0, u""},
        {0, 0, u"#########"}, {-5, 0, u"#########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        // The buffer is filled with '#' and ended at its last slot, so a buffer the call never
        // touched reads back as nine '#'.
        std::array<WCHAR, 10> buffer;
        buffer.fill(u'#');
        buffer.back() = 0;
        EXPECT_EQ(GetWindowTextW(h, buffer.data(), c.max), c.result);
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
        buffer.fill(u'#');
        buffer.back() = 0;
        // The class name "Dialog" has 6 characters, so the same rule applies capped at 6: max 7
        // gives 6, max 1 gives 0, max 0 or below gives 0.
        EXPECT_EQ(GetClassNameW(h, buffer.data(), c.max), c.max > 0 ? std::min(c.max - 1, 6) : 0);
    }

    EXPECT_TRUE(SetWindowTextW(h, u"Vantlow_RAS"));
    WCHAR buffer[32];
    EXPECT_EQ(GetWindowTextW(h, buffer, 32), 11);
    EXPECT_EQ(std::u16string(buffer), u"Vantlow_RAS");
    // A null text clears the title, so the next read returns 0.
    EXPECT_TRUE(SetWindowTextW(h, nullptr));
    EXPECT_EQ(GetWindowTextW(h, buffer, 32), 0);
    EXPECT_FALSE(SetWindowTextW(nullptr, u"x"));

    DestroyWindow(h);
    buffer[0] = u'#';
    // On a destroyed window the call still writes a terminator into a positive-sized buffer, which
    // is why buffer[0] is primed first.
    EXPECT_EQ(GetWindowTextW(h, buffer, 32), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetClassNameW(h, buffer, 32), 0);
}

TEST_F(WindowTreeTest, ChildPositionsAreRelativeToTheParentAndMoveWindowKeepsThemSo) {
    HWND top = Make(u"Top", u"", WS_POPUP, 0, nullptr, 10, 20, 100, 50);
    HWND child = Make(u"Child", u"", WS_CHILD, 0, top, 5, 6, 30, 20);
    HWND grandchild = Make(u"Grand", u"", WS_CHILD, 0, child, 1, 2, 3, 4);
    RECT r;
    ASSERT_TRUE(GetWindowRect(grandchild, &r));
    // Positions add up through each ancestor: 10+5+1 = 16 and 20+6+2 = 28, then the 3x4 size gives
    // 19,32.
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{16, 28, 19, 32}));
    ASSERT_TRUE(GetClientRect(grandchild, &r));
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{0, 0, 3, 4}));

    EXPECT_TRUE(MoveWindow(child, 7, 8, 40, 25, FALSE));
    ASSERT_TRUE(GetWindowRect(child, &r));
    // The move stays relative to the parent at 10,20: 10+7 = 17, 20+8 = 28, plus 40x25 gives
    // 57,53.
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{17, 28, 57, 53}));
    // A negative width becomes 0 and a height of 100000 becomes 4096.
    EXPECT_TRUE(MoveWindow(top, 0, 0, -5, 100000, FALSE));  // sizes are clamped, not trusted
    ASSERT_TRUE(GetClientRect(top, &r));
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 4096);
}

// ShowWindow returns whether the window was visible before the call, not whether it succeeded.
TEST_F(WindowTreeTest, ShowWindowReturnsThePreviousStateAndVisibilityNeedsEveryAncestor) {
    HWND top = Make(u"Top", u"");
    HWND child = Make(u"Child", u"", WS_CHILD | WS_VISIBLE, 0, top);
    EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, SW_SHOWNA));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));
    // Showing a hidden window returns FALSE, yet WS_VISIBLE is set in its style afterwards.
    EXPECT_TRUE(ShowWindow(top, SW_SHOWNORMAL) == FALSE);
    EXPECT_TRUE(GetWindowLongW(top, GWL_STYLE) & WS_VISIBLE);
}

// g_subclass_calls counts every message Subclass sees; g_previous is the procedure it replaced and
// must be set before any message reaches Subclass.
int g_subclass_calls = 0;
WNDPROC g_previous = nullptr;

// WM_USER is answered here with 42; everything else is passed on, so the window's normal behaviour
// stays intact.
LRESULT CALLBACK Subclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ++g_subclass_calls;
    if (msg == WM_USER) return 42;
    return CallWindowProcW(g_previous, h, msg, wp, lp);
}

TEST_F(WindowTreeTest, WindowLongsReplaceAndReturnThePreviousValue) {
    HWND h = Make(u"Tray", u"", WS_POPUP, WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLongW(h, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
    // A fresh window's ID is 0, so that is the previous value returned.
    EXPECT_EQ(SetWindowLongW(h, GWL_ID, 77), 0);
    EXPECT_EQ(GetWindowLongW(h, GWL_ID), 77);
    // A value above 32 bits checks that user data keeps the full pointer width.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR{1} << 40), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), LONG_PTR{1} << 40);

    // A procedure address does not fit the 32-bit calls on this 64-bit host.
    SetLastError(0);
    // Reading the procedure through the 32-bit call returns 0 and sets last error 1413.
    EXPECT_EQ(GetWindowLongW(h, GWL_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), 1413u);
    // The 32-bit write of a procedure is refused: it returns 0 and the procedure stays
    // DefWindowProcW.
    EXPECT_EQ(SetWindowLongW(h, GWL_WNDPROC, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(DefWindowProcW));
    EXPECT_EQ(GetWindowLongPtrW(h, 12345), 0);
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_WNDPROC, 0), 0);  // refused: no procedure at all
}

TEST_F(WindowTreeTest, SubclassingChainsThroughCallWindowProcAndRestores) {
    HWND h = Make(u"Tray", u"old title");
    g_subclass_calls = 0;
    // The previous procedure comes back from the replacing call and is stored before any message
    // is sent, so Subclass can chain to it.
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_previous, DefWindowProcW);
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 42);
    EXPECT_TRUE(SetWindowTextW(h, u"new"));  // passes through the subclass to DefWindowProcW
    // Two calls: the WM_USER answered directly and the WM_SETTEXT passed on.
    EXPECT_EQ(g_subclass_calls, 2);
    WCHAR text[16];
    GetWindowTextW(h, text, 16);
    EXPECT_EQ(std::u16string(text), u"new");

    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous)),
              reinterpret_cast<LONG_PTR>(Subclass));
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
    // Once the old procedure is back, Subclass sees nothing more and WM_USER falls to
    // DefWindowProcW, giving 0.
    EXPECT_EQ(g_subclass_calls, 2);
    EXPECT_EQ(CallWindowProcW(nullptr, h, WM_USER, 0, 0), 0);
}

TEST_F(WindowTreeTest, DeadForeignAndMadeUpHandlesAreRefusedWithoutHarm) {
    HWND dead = Make(u"Dead", u"");
    ASSERT_TRUE(DestroyWindow(dead));
    HDC dc = GetDC(nullptr);
    // Four handles that are not live windows: a destroyed one, a device context reinterpreted, a
    // made-up number and all bits set.
    const HWND bad[] = {dead, reinterpret_cast<HWND>(dc), reinterpret_cast<HWND>(0x1234),
                        reinterpret_cast<HWND>(~uintptr_t{0})};
    for (HWND h : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        RECT r{1, 2, 3, 4};
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(IsWindowVisible(h));
        SetLastError(0);
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        // A refused call leaves the caller's rectangle as it was.
        EXPECT_EQ(r.left, 1);
        EXPECT_FALSE(GetClientRect(h, &r));
        EXPECT_FALSE(MoveWindow(h, 0, 0, 1, 1, TRUE));
        EXPECT_FALSE(ShowWindow(h, SW_SHOW));
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
        EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(DefWindowProcW(h, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
        EXPECT_FALSE(KillTimer(h, 1));
        EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), 0);
        EXPECT_EQ(SetWindowLongPtrW(h, GWL_STYLE, 0), 0);
        EXPECT_EQ(GetParent(h), nullptr);
        EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), nullptr);
        EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
        EXPECT_FALSE(UpdateWindow(h));
        EXPECT_EQ(GetDC(h), nullptr);
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, Template36(WS_CHILD, 0).get(), h, nullptr, 0), nullptr);
    }
    // With the screen context released nothing remains live, so none of the refused calls above
    // created a resource.
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(WindowTreeTest, HandlesAreNeverReused) {
    HWND first = Make(u"A", u"");
    DestroyWindow(first);
    HWND second = Make(u"A", u"");
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    // Even a full reset does not let a later window take an old handle.
    host::ResetHost();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_NE(Make(u"A", u""), second);
}

TEST_F(WindowTreeTest, TheProgramsMainWindowIsItsFirstLiveWindowAndEndingClosesItOrQuits) {
    Make(u"HHTaskBar", u"");  // the host's own windows never count
    EXPECT_EQ(host::wm::ProgramMainWindow(), nullptr);
    // With no program window there is nothing to close, so CloseProgram reports false.
    EXPECT_FALSE(host::wm::CloseProgram());
    // Ending a program without a window asks its loop to quit.
    host::wm::EndProgram();
    MSG quit{};
    // GetMessageW returning 0 means the quit that EndProgram posted was read.
    EXPECT_EQ(GetMessageW(&quit, nullptr, 0, 0), 0);

    HWND first = CreateDialogIndirectParamW(nullptr, Template36(WS_POPUP, 0).get(), nullptr, nullptr, 0);
    HWND child = CreateDialogIndirectParamW(nullptr, Template36(WS_CHILD, 0).get(), first, nullptr, 0);
    ASSERT_TRUE(first && child);
    // The first dialog counts as the main window; its child dialog does not replace it.
    EXPECT_EQ(host::wm::ProgramMainWindow(), first);
    // CloseProgram posts WM_CLOSE rather than destroying the window, leaving exactly one queued
    // message.
    EXPECT_TRUE(host::wm::CloseProgram());
    EXPECT_EQ(host::wm::PendingMessageCount(), 1u);
    MSG msg{};
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    host::wm::EndProgram();  // with a window: the same close
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));

    DestroyWindow(first);
    EXPECT_EQ(host::wm::ProgramMainWindow(), nullptr);
}

}  // namespace
}  // namespace wm_test
