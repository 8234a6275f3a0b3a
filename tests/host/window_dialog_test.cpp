// tests/host: dialogs from in-memory templates, the dialog manager's default handling,
// and the destruction of windows with their children and owned pop-ups.
#include "window_fixture.h"

#include <map>

namespace wm_test {
namespace {

// Each entry is "name:MESSAGE", in the order the procedures are called.
MessageLog g_log;
// The names given to dialogs at WM_INITDIALOG.
std::map<HWND, std::string> g_names;
// Set by Dialog just before creation, because the procedure reads it during WM_INITDIALOG.
std::string g_next_name;
// Records what WM_INITDIALOG brought; the defaults (wparam 99, visible true) differ from the
// expected values, so a test can tell that the message really supplied them.
struct InitSeen {
    WPARAM wparam = 99;
    LPARAM lparam = 0;
    bool visible = true;
    bool called = false;
};
InitSeen g_init;
// What ProgramLikeProc returns for WM_ERASEBKGND; nonzero claims the erase.
INT_PTR g_erase_answer = 0;
// When set, WM_DESTROY destroys the window again, posts to it, and asks to quit.
bool g_destroy_again = false;
// Whether the watched descendants existed when each window heard WM_DESTROY.
std::vector<std::pair<std::string, bool>> g_children_alive_at_destroy;
// The windows whose existence is checked on each WM_DESTROY; when it is empty nothing is recorded.
std::vector<HWND> g_watch;

// Windows not named yet, such as a window hearing a message before its WM_INITDIALOG, are shown as
// "?".
std::string NameOf(HWND h) {
    auto it = g_names.find(h);
    return it == g_names.end() ? "?" : it->second;
}

// Routes like the meter's dialog procedure: what it does not take goes to DefWindowProcW,
// whose result it returns.
INT_PTR CALLBACK ProgramLikeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // Naming comes before logging, so the INITDIALOG entry already carries the window's name.
        g_names[h] = g_next_name;
        g_init = InitSeen{wp, lp, IsWindowVisible(h) != FALSE, true};
    }
    g_log.Add(NameOf(h), msg);
    switch (msg) {
        case WM_INITDIALOG: return 0;
        case WM_ERASEBKGND: return g_erase_answer;
        case WM_DESTROY:
            if (!g_watch.empty()) {
                bool all = true;
                // True only if every watched window still exists.
                for (HWND w : g_watch) all = all && IsWindow(w);
                g_children_alive_at_destroy.push_back({NameOf(h), all});
            }
            if (g_destroy_again) {
                EXPECT_TRUE(DestroyWindow(h));  // already on its way out: nothing more happens
                PostMessageW(h, WM_USER, 0, 0);
                PostQuitMessage(0);
            }
            return 1;
        default: return DefWindowProcW(h, msg, wp, lp);
    }
}

// Takes nothing: everything falls to the dialog manager's default handling.
INT_PTR CALLBACK SilentProc(HWND h, UINT msg, WPARAM, LPARAM) {
    // Like ProgramLikeProc, it names the window before logging, and it returns 0 for every
    // message.
    if (msg == WM_INITDIALOG) g_names[h] = g_next_name;
    g_log.Add(NameOf(h), msg);
    return 0;
}

// SetUp resets every global the procedures touch, so no test sees another's log, names or flags,
// and it adds a host taskbar to serve as parent or owner.
class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        g_log = MessageLog{};
        g_names.clear();
        g_init = InitSeen{};
        g_erase_answer = 0;
        g_destroy_again = false;
        g_children_alive_at_destroy.clear();
        g_watch.clear();
        taskbar = host::wm::CreateHostWindow(u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 64, 10,
                                             nullptr, DefWindowProcW);
    }
    HWND Dialog(const std::string& name, DWORD style, HWND parent, DLGPROC proc = ProgramLikeProc,
                DWORD ex = 0x08000088, LPARAM param = 0) {
        g_next_name = name;
        return CreateDialogIndirectParamW(nullptr, Template36(style, ex).get(), parent, proc, param);
    }
    std::vector<std::string> Destroys() const {
        std::vector<std::string> out;
        for (const auto& e : g_log.entries)
            if (e.find("DESTROY") != std::string::npos) out.push_back(e);
        return out;
    }

    HWND taskbar = nullptr;
};

TEST_F(DialogTest, ChildDialogGetsInitDialogBeforeTheCallReturns) {
    // The 0x5151 passed as the creation parameter must arrive as WM_INITDIALOG's lparam.
    HWND h = Dialog("meter", WS_CHILD, taskbar, ProgramLikeProc, 0x08000088, 0x5151);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(g_init.called);
    EXPECT_EQ(g_init.wparam, 0u);
    EXPECT_EQ(g_init.lparam, 0x5151);
    EXPECT_EQ(g_names[h], "meter");
    EXPECT_EQ(GetParent(h), taskbar);
    EXPECT_EQ(GetWindow(taskbar, GW_CHILD), h);
    WCHAR cls[16];
    // 6 is the length of "Dialog", the class every dialog gets.
    EXPECT_EQ(GetClassNameW(h, cls, 16), 6);
    EXPECT_EQ(std::u16string(cls), u"Dialog");
    EXPECT_EQ(GetWindowTextW(h, cls, 16), 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)), 0x08000088u);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(LiveResources(), "window=1");
}

TEST_F(DialogTest, PopupDialogIsTopLevelAndOwnedByTheWindowGivenAsParent) {
    HWND cpu = Dialog("cpu", WS_POPUP, taskbar);
    HWND ras = Dialog("ras", WS_POPUP, cpu);
    ASSERT_TRUE(cpu && ras);
    // A popup given a parent takes it as its owner, and the taskbar gains no child.
    EXPECT_EQ(GetWindow(cpu, GW_OWNER), taskbar);
    EXPECT_EQ(GetWindow(ras, GW_OWNER), cpu);
    EXPECT_EQ(GetParent(ras), cpu);
    EXPECT_EQ(GetWindow(taskbar, GW_CHILD), nullptr);
    // The most recently created top-level window, ras, comes first among the desktop's children.
    EXPECT_EQ(GetWindow(nullptr, GW_CHILD), ras);
    EXPECT_EQ(LiveResources(), "window=2");
}

TEST_F(DialogTest, VisibleStyleShowsTheDialogOnlyAfterInitDialog) {
    HWND h = Dialog("shown", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_NE(h, nullptr);
    // WS_VISIBLE is applied only after WM_INITDIALOG, so the dialog was still hidden while that
    // message was handled.
    EXPECT_FALSE(g_init.visible);
    EXPECT_TRUE(IsWindowVisible(h));
}

TEST_F(DialogTest, BadRequestsCreateNothing) {
    HWND dead = Dialog("dead", WS_POPUP, nullptr);
    DestroyWindow(dead);
    g_log = MessageLog{};
    // Each bad request below (no template, a destroyed parent, a child without a parent, a
    // template with a control) must return null.
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, nullptr, taskbar, ProgramLikeProc, 0), nullptr);
    EXPECT_EQ(Dialog("x", WS_POPUP, dead), nullptr);
    EXPECT_EQ(Dialog("x", WS_CHILD, nullptr), nullptr);  // a child needs a parent
    Template36 with_items(WS_POPUP, 0);
    with_items.bytes[8] = 1;  // one control: not served
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, with_items.get(), taskbar, ProgramLikeProc, 0), nullptr);
    // No procedure was called, so no half-made window ever heard a message.
    EXPECT_TRUE(g_log.entries.empty());
    // Only the taskbar remains in the tree.
    EXPECT_EQ(host::wm::WindowTree().size(), 1u);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(DialogTest, DialogDestroyedDuringInitDialogGivesNull) {
    struct Local {
        static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM, LPARAM) {
            if (msg == WM_INITDIALOG) DestroyWindow(h);
            return 0;
        }
    };
    // Destroying the window in its own WM_INITDIALOG makes the create call return null and leaves
    // nothing behind.
    EXPECT_EQ(Dialog("gone", WS_POPUP, nullptr, Local::Proc), nullptr);
    EXPECT_EQ(LiveResources(), "");
}

TEST_F(DialogTest, PostedCloseDestroysTheDialogExactlyOnce) {
    // ProgramLikeProc passes WM_CLOSE to DefWindowProcW, while SilentProc leaves it to the dialog
    // manager; either way the window is destroyed once.
    for (DLGPROC proc : {ProgramLikeProc, SilentProc}) {
        SCOPED_TRACE(proc == SilentProc ? "silent" : "program-like");
        g_log = MessageLog{};
        HWND h = Dialog("cpu", WS_POPUP, taskbar, proc);
        SetTimer(h, 123, 1000, nullptr);
        SetTimer(h, 123, 500, nullptr);  // replaces the first
        EXPECT_EQ(LiveResources(), "window=1 timer=1");
        ASSERT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
        MSG msg;
        ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
        DispatchMessageW(&msg);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(g_log.entries, (std::vector<std::string>{"cpu:INITDIALOG", "cpu:CLOSE", "cpu:DESTROY",
                                                           "cpu:NCDESTROY"}));
        // The window's timer was released along with it.
        EXPECT_EQ(LiveResources(), "");
    }
}

TEST_F(DialogTest, DestroyGoesToOwnedPopupsFirstThenTheWindowThenItsChildren) {
    // P is owned by the taskbar, C is P's child and G is C's child, O is a popup owned by P with
    // child OC, and U stands apart.
    HWND p = Dialog("P", WS_POPUP, taskbar);
    HWND c = Dialog("C", WS_CHILD, p);
    HWND g = Dialog("G", WS_CHILD, c);
    HWND o = Dialog("O", WS_POPUP, p);
    Dialog("OC", WS_CHILD, o);
    HWND unrelated = Dialog("U", WS_POPUP, taskbar);
    SetTimer(c, 1, 100, nullptr);
    PostMessageW(c, WM_USER, 0, 0);
    PostMessageW(unrelated, WM_USER, 0, 0);
    // Five windows hear WM_DESTROY (O, OC, P, C, G), and each records whether C and G both exist
    // at that moment.
    g_watch = {c, g};
    g_log = MessageLog{};

    ASSERT_TRUE(DestroyWindow(p));
    EXPECT_EQ(Destroys(), (std::vector<std::string>{"O:DESTROY", "OC:DESTROY", "OC:NCDESTROY", "O:NCDESTROY",
                                                    "P:DESTROY", "C:DESTROY", "G:DESTROY", "G:NCDESTROY",
                                                    "C:NCDESTROY", "P:NCDESTROY"}));
    // While a window hears WM_DESTROY its children still exist.
    ASSERT_EQ(g_children_alive_at_destroy.size(), 5u);
    // The third record belongs to P, which hears WM_DESTROY after O and OC.
    EXPECT_EQ(g_children_alive_at_destroy[2], (std::pair<std::string, bool>{"P", true}));
    EXPECT_TRUE(IsWindow(unrelated));
    // The message posted to C was discarded with it, and C's timer went as well.
    EXPECT_EQ(host::wm::PendingMessageCount(), 1u);  // only the unrelated window's message
    EXPECT_EQ(LiveResources(), "window=1");
    // The taskbar and U.
    EXPECT_EQ(host::wm::WindowTree().size(), 2u);
}

TEST_F(DialogTest, DestroyingAgainFromWmDestroyIsHarmless) {
    HWND h = Dialog("cpu", WS_POPUP, taskbar);
    Dialog("child", WS_CHILD, h);
    g_destroy_again = true;
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_EQ(Destroys(), (std::vector<std::string>{"cpu:DESTROY", "child:DESTROY", "child:NCDESTROY",
                                                    "cpu:NCDESTROY"}));
    EXPECT_EQ(host::wm::PendingMessageCount(), 0u);  // what it posted to itself went with it
    MSG msg;
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));  // the quit it asked for still comes
    EXPECT_EQ(LiveResources(), "");
}

// The grandchild's WM_DESTROY destroys the child, and the child's WM_DESTROY destroys the parent,
// so one call ends all three.
TEST_F(DialogTest, DestroyingAParentFromAChildsWmDestroyFinishesBoth) {
    struct Local {
        static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM, LPARAM) {
            if (msg == WM_DESTROY && GetParent(h)) DestroyWindow(GetParent(h));
            return 0;
        }
    };
    HWND parent = Dialog("parent", WS_POPUP, nullptr, Local::Proc);
    HWND child = Dialog("child", WS_CHILD, parent, Local::Proc);
    HWND grandchild = Dialog("grandchild", WS_CHILD, child, Local::Proc);
    EXPECT_TRUE(DestroyWindow(grandchild));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_EQ(LiveResources(), "");
    // Only the taskbar is left.
    EXPECT_EQ(host::wm::WindowTree().size(), 1u);
}

TEST_F(DialogTest, DefaultEraseFillsWithWhiteUnlessTheDialogTakesIt) {
    // With answer 0 the default erase repaints the client white; with 1 the dialog claims the
    // erase, and the earlier fill stays.
    for (INT_PTR answer : {0, 1}) {
        g_erase_answer = answer;
        HWND h = Dialog("d", WS_POPUP, nullptr);
        MoveWindow(h, 0, 0, 4, 2, FALSE);
        HDC dc = GetDC(h);
        SetBkColor(dc, RGB(1, 2, 3));
        RECT all{0, 0, 4, 2};
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        ReleaseDC(h, dc);
        InvalidateRect(h, nullptr, TRUE);
        PAINTSTRUCT ps;
        ASSERT_NE(BeginPaint(h, &ps), nullptr);
        EXPECT_FALSE(ps.fErase);  // erased either way: by the dialog or by the default
        EndPaint(h, &ps);
        // (3, 1) is the last pixel of the 4x2 client area.
        EXPECT_EQ(host::wm::WindowPixels(h).At(3, 1), answer ? RGB(1, 2, 3) : RGB(255, 255, 255));
        DestroyWindow(h);
    }
}

TEST_F(DialogTest, MessageBoxGoesToTheViewAndMapsItsAnswer) {
    struct Case {
        UINT type;
        host::BoxAnswer answer;
        int result;
    };
    // MB_OK gives IDOK for any answer; MB_YESNO maps Ok to IDYES and Cancel to IDNO.
    const Case cases[] = {
        {MB_OK, host::BoxAnswer::Ok, IDOK},          {MB_OK, host::BoxAnswer::Cancel, IDOK},
        {MB_OKCANCEL, host::BoxAnswer::Ok, IDOK},    {MB_OKCANCEL, host::BoxAnswer::Cancel, IDCANCEL},
        {MB_YESNO, host::BoxAnswer::Ok, IDYES},      {MB_YESNO, host::BoxAnswer::Cancel, IDNO},
    };
    for (const Case& c : cases) {
        // The fixture's display answers the next box with this value.
        display.answers = {c.answer};
        EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Vantlow Ver.0.32", c.type | MB_TOPMOST), c.result);
    }
    ASSERT_EQ(display.boxes.size(), 6u);
    EXPECT_EQ(display.boxes[0].caption, u"Vantlow Ver.0.32");
    EXPECT_EQ(display.boxes[0].text, u"text");
    EXPECT_EQ(display.boxes[0].type, static_cast<unsigned>(MB_OK | MB_TOPMOST));

    EXPECT_EQ(MessageBoxW(taskbar, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(display.boxes.back().caption, u"Error");  // Windows' caption when none is given
    HWND dead = Dialog("dead", WS_POPUP, nullptr);
    DestroyWindow(dead);
    // A destroyed owner gives 0, and the box never reaches the view: the count stays at 7, the six
    // from the loop plus the taskbar's.
    EXPECT_EQ(MessageBoxW(dead, u"t", u"c", MB_OK), 0);
    EXPECT_EQ(display.boxes.size(), 7u);
}

}  // namespace
}  // namespace wm_test
