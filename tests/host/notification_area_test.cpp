// tests/host: a PC shell's notification area (Shell_NotifyIconW, the icons' clicks in
// both versions, the shell's restart), icons made from bitmaps, popup menus and
// registered messages.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/gdi/icons.h"
#include "host/shell/notification_area.h"
#include "window_fixture.h"

namespace wm_test {
namespace {

// COLORREF is 0x00BBGGRR, so this is pure green.
constexpr uint32_t kGreen = 0x0000FF00;
constexpr UINT kCallback = WM_APP + 1;

// Keeps what the area told it, and answers menus with `pick`.
class AreaView : public test_support::FakeView {
public:
    // One full copy of the icon list for each change the area reports.
    std::vector<std::vector<host::NotificationIcon>> changes;
    std::vector<host::PopupMenuRequest> menus;
    // The id each menu is answered with; 0 acts as a dismissal in the menu test.
    unsigned pick = 0;
    void NotificationIconsChanged(const std::vector<host::NotificationIcon>& icons) override {
        changes.push_back(icons);
    }
    void ShowPopupMenu(const host::PopupMenuRequest& menu) override {
        menus.push_back(menu);
        // The answer is given before ShowPopupMenu returns, so a TPM_RETURNCMD call can return
        // `pick` directly.
        host::AnswerPopupMenu(menu.id, pick);
    }
};

// Messages the icons' owner got, as "message wParam lParam".
std::vector<std::string> g_received;

INT_PTR CALLBACK OwnerProc(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    // Only the icons' callback and registered messages (0xC000 and up, the range the restart test
    // checks) are recorded, so dialog housekeeping messages stay out of `g_received`.
    if (message == kCallback || message >= 0xC000)
        g_received.push_back(std::to_string(message) + " " + std::to_string(wparam) + " " +
                             std::to_string(lparam));
    return 0;
}

class AreaTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        host::AttachView(&view);
        // `g_received` is global and would otherwise carry messages from the previous test.
        g_received.clear();
        // A PC taskbar is what gives the shell a notification area; NoAreaWithoutAPcShell shows a
        // handset shell has none.
        shell.emplace(host::ScreenSize{320, 240}, host::shell::TaskbarKind::Pc);
        const Template36 t(WS_POPUP, 0);
        owner = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, OwnerProc, 0);
    }
    void TearDown() override {
        if (IsWindow(owner)) DestroyWindow(owner);
        shell.reset();
        WindowTest::TearDown();
    }
    // A 2x2 icon: green, with its top left pixel black and masked out (transparent).
    HICON GreenIcon() {
        // The mask is filled black (opaque) with a white top left pixel (transparent). Both
        // bitmaps are deselected before CreateIconIndirect, which refuses a bitmap still selected
        // into a context.
        HDC screen = CreateCompatibleDC(nullptr);
        // A fresh memory DC holds a 1x1 monochrome bitmap, so a bitmap compatible with it is
        // monochrome.
        HBITMAP mask = CreateCompatibleBitmap(screen, 2, 2);  // monochrome
        HGDIOBJ old = SelectObject(screen, mask);
        RECT all{0, 0, 2, 2};
        SetBkColor(screen, 0);
        ExtTextOutW(screen, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        SetPixel(screen, 0, 0, 0x00FFFFFF);
        SelectObject(screen, old);
        HDC colour_dc = CreateCompatibleDC(nullptr);
        // The colour bitmap is made compatible with the screen DC because one made from a memory
        // DC would be monochrome, which CreateIconIndirect refuses.
        HDC screen_dc = GetDC(nullptr);
        HBITMAP colour = CreateCompatibleBitmap(screen_dc, 2, 2);
        ReleaseDC(nullptr, screen_dc);
        old = SelectObject(colour_dc, colour);
        SetBkColor(colour_dc, kGreen);
        ExtTextOutW(colour_dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        SetPixel(colour_dc, 0, 0, 0);
        SelectObject(colour_dc, old);
        // The bitmaps are deleted right after; LiveResources then counts only the window and the
        // icon.
        ICONINFO info{TRUE, 0, 0, mask, colour};
        HICON icon = CreateIconIndirect(&info);
        DeleteObject(mask);
        DeleteObject(colour);
        DeleteDC(screen);
        DeleteDC(colour_dc);
        return icon;
    }
    // szTip holds 128 units and is zeroed, so copying at most 127 always leaves a terminator.
    NOTIFYICONDATAW Data(UINT id, const char16_t* tip = u"") {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = owner;
        data.uID = id;
        data.uFlags = NIF_MESSAGE | NIF_TIP;
        data.uCallbackMessage = kCallback;
        std::u16string(tip).copy(data.szTip, 127);
        return data;
    }
    // Ids in left-to-right order: "21" means icon 2 sits before icon 1.
    std::string Ids() const {
        std::string ids;
        for (const auto& icon : host::shell::NotificationIcons()) ids += std::to_string(icon.id);
        return ids;
    }

    AreaView view;
    std::optional<host::shell::Shell> shell;
    HWND owner = nullptr;
};

TEST_F(AreaTest, IconsAreAddedInOrderChangedAndRemovedAsAPcShellDoes) {
    auto one = Data(1, u"one");
    auto two = Data(2, u"two");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &one));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &two));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &one)) << "an icon already there";
    EXPECT_EQ(Ids(), "21") << "a new icon comes before (left of) the others";
    auto changed = Data(1, u"ONE");
    changed.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &changed));
    EXPECT_EQ(host::shell::NotificationIcons()[1].tooltip, u"ONE") << "changed in its place";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &one));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &one));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &one)) << "an icon not there";
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &one));
    EXPECT_EQ(Ids(), "12") << "a new icon comes before the others";
    // Five reports: two adds, the modify, the delete and the last add. The duplicate add, second
    // delete and modify of a missing icon report nothing.
    ASSERT_EQ(view.changes.size(), 5u) << "each change is told, the refusals are not";
    EXPECT_EQ(view.changes.back().size(), 2u);
}

TEST_F(AreaTest, RecordsAreReadByTheirSizeAndBadOnesRefused) {
    const std::u16string long_tip(200, u'x');
    struct Case {
        const char* what;
        DWORD size;
        DWORD message;
        UINT version;
        bool accepted;
        std::size_t tip_units;
    };
    // With the oldest size, szTip is cut to 64 units; with no terminator in them the area keeps
    // 63. NIM_SETVERSION needs the full record and a known version.
    const Case cases[] = {
        {"oldest form: 63 units of tooltip", offsetof(NOTIFYICONDATAW, szTip) + 64 * 2, NIM_ADD, 0, true, 63},
        {"newer form: 127 units", sizeof(NOTIFYICONDATAW), NIM_ADD, 0, true, 127},
        {"smaller than any form", offsetof(NOTIFYICONDATAW, szTip), NIM_ADD, 0, false, 0},
        {"version 4", sizeof(NOTIFYICONDATAW), NIM_SETVERSION, NOTIFYICON_VERSION_4, true, 0},
        {"a version not known", sizeof(NOTIFYICONDATAW), NIM_SETVERSION, 5, false, 0},
        {"version from the oldest form", offsetof(NOTIFYICONDATAW, szTip) + 64 * 2, NIM_SETVERSION, 4, false, 0},
        {"an unknown message", sizeof(NOTIFYICONDATAW), 9, 0, false, 0},
    };
    for (const Case& c : cases) {
        auto data = Data(7);
        // 128 units fill szTip with no terminator, so only the record's size limits the tip.
        long_tip.copy(data.szTip, 128);  // no terminator in the room
        // The other messages need icon 7 to exist. Every case deletes it at the end, so each case
        // starts with an empty area.
        if (c.message != NIM_ADD) {
            auto added = Data(7);
            ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &added)) << c.what;
        }
        data.cbSize = c.size;
        data.uVersion = c.version;
        EXPECT_EQ(Shell_NotifyIconW(c.message, &data) != FALSE, c.accepted) << c.what;
        if (c.message == NIM_ADD && c.accepted) {
            EXPECT_EQ(host::shell::NotificationIcons().at(0).tooltip.size(), c.tip_units) << c.what;
        }
        auto gone = Data(7);
        // The result is ignored: when an add was refused there is no icon to delete.
        Shell_NotifyIconW(NIM_DELETE, &gone);
    }
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
    auto orphan = Data(8);
    orphan.hWnd = nullptr;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &orphan)) << "an icon needs a window";
}

TEST_F(AreaTest, NoAreaWithoutAPcShell) {
    // The PC shell is destroyed first, so the only shell is the handset kind.
    shell.reset();
    host::shell::Shell handset({240, 320}, host::shell::TaskbarKind::HHTaskBar);
    auto data = Data(1);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
}

TEST_F(AreaTest, ClicksReachTheOwnerInTheFormOfTheIconsVersion) {
    auto data = Data(3);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    // A click first moves the cursor to the centre of the icon's place; the icon is alone, so its
    // place is 0.
    ASSERT_TRUE(host::shell::ClickNotificationIconById(3, host::IconClick::Right));
    const RECT place = host::shell::NotificationIconPlace(0);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, (place.left + place.right) / 2) << "the cursor is on the icon";
    data.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
    ASSERT_TRUE(host::shell::ClickNotificationIconById(3, host::IconClick::Left));
    EXPECT_FALSE(host::shell::ClickNotificationIconById(4, host::IconClick::Left));
    MSG msg;
    // The quit message is retrieved only after the queued click messages, so the loop dispatches
    // all of them and then stops.
    PostQuitMessage(0);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Version 4 sends the cursor point packed as MAKELONG(x, y) in wParam; both clicks hit the
    // same icon, so the cursor read after the first one holds for the second.
    const std::string point = std::to_string(static_cast<DWORD>(MAKELONG(cursor.x, cursor.y)));
    const std::string c = std::to_string(kCallback);
    // In the older form wParam is the id and lParam the mouse message. In version 4 lParam carries
    // the event in its low word and the id in its high word, and a left click also sends
    // NIN_SELECT.
    EXPECT_EQ(g_received, (std::vector<std::string>{
                              // older form: the id, then the mouse message alone
                              c + " 3 " + std::to_string(WM_RBUTTONDOWN),
                              c + " 3 " + std::to_string(WM_RBUTTONUP),
                              // version 4: the point, then the event with the id above it
                              c + " " + point + " " + std::to_string(MAKELPARAM(WM_LBUTTONDOWN, 3)),
                              c + " " + point + " " + std::to_string(MAKELPARAM(WM_LBUTTONUP, 3)),
                              c + " " + point + " " + std::to_string(MAKELPARAM(NIN_SELECT, 3)),
                          }));
}

TEST_F(AreaTest, IconsArePicturesWithTheirMaskAndDrawnOnTheTaskbar) {
    HICON icon = GreenIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LiveResources(), "window=1 icon=1");
    const auto picture = host::gdi::IconPicture(icon);
    ASSERT_TRUE(picture);
    // The masked pixel comes out as the transparent marker, not the black colour pixel under it.
    EXPECT_EQ(picture->At(0, 0), host::kTransparentPixel);
    EXPECT_EQ(picture->At(1, 1), kGreen);
    // Icon handles are refused by DeleteObject.
    EXPECT_FALSE(DeleteObject(icon)) << "an icon is no GDI object";
    auto data = Data(1);
    data.uFlags |= NIF_ICON;
    data.hIcon = icon;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    // The icon is destroyed right after NIM_ADD, yet the composed taskbar below still shows it; a
    // second DestroyIcon fails.
    EXPECT_TRUE(DestroyIcon(icon)) << "the area keeps its own copy";
    EXPECT_FALSE(DestroyIcon(icon));
    const RECT place = host::shell::NotificationIconPlace(0);
    const host::Image screen = host::wm::ComposeScreen();
    EXPECT_EQ(screen.At(place.left + 1, place.top + 1), kGreen);
    // Where the mask is transparent, the taskbar colour shows through.
    EXPECT_EQ(screen.At(place.left, place.top), host::shell::Shell::kPcTaskbarColor) << "transparent";
    EXPECT_EQ(view.changes.back().at(0).picture.width, 2);
}

TEST_F(AreaTest, AnIconNeedsAColourBitmapAndAMaskOfItsSizeOutOfEveryContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 2, 2);
    HBITMAP mono_small = CreateCompatibleBitmap(dc, 1, 1);
    HDC screen_dc = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen_dc, 2, 2);
    ReleaseDC(nullptr, screen_dc);
    struct Case {
        const char* what;
        HBITMAP mask;
        HBITMAP colour;
    } cases[] = {{"no colour bitmap", mono, nullptr},
                 {"a monochrome colour bitmap", mono, mono},
                 {"a mask of another size", mono_small, colour},
                 {"no mask", nullptr, colour}};
    // Every case is refused: no colour bitmap, a monochrome colour bitmap, a mask of another size,
    // or no mask.
    for (const Case& c : cases) {
        ICONINFO info{TRUE, 0, 0, c.mask, c.colour};
        EXPECT_EQ(CreateIconIndirect(&info), nullptr) << c.what;
    }
    HGDIOBJ old = SelectObject(dc, mono);
    ICONINFO selected{TRUE, 0, 0, mono, colour};
    // The same pair is refused while the mask is selected into a DC and accepted once it is
    // deselected.
    EXPECT_EQ(CreateIconIndirect(&selected), nullptr) << "a mask still selected";
    SelectObject(dc, old);
    HICON icon = CreateIconIndirect(&selected);
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
    for (HBITMAP b : {mono, mono_small, colour}) DeleteObject(b);
    DeleteDC(dc);
    // Only the owner window is left, so the icon, the bitmaps and the DC were all released.
    EXPECT_EQ(LiveResources(), "window=1");
}

TEST_F(AreaTest, TheShellsRestartEmptiesTheAreaAndTellsEveryTopLevelWindow) {
    auto data = Data(1);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    const HWND before = shell->Taskbar();
    shell->RestartTaskbar();
    // The restart builds a new taskbar window, empties the area and tells the view with an empty
    // list.
    EXPECT_NE(shell->Taskbar(), before);
    EXPECT_EQ(Ids(), "");
    EXPECT_TRUE(view.changes.back().empty());
    const UINT created = RegisterWindowMessageW(u"taskbarcreated");
    EXPECT_GE(created, 0xC000u);
    // Registered names match without regard to case, and a different name gets a different number.
    EXPECT_EQ(created, RegisterWindowMessageW(u"TaskbarCreated")) << "names match without case";
    EXPECT_NE(created, RegisterWindowMessageW(u"Another"));
    // The owner receives TaskbarCreated with zero wParam and lParam.
    EXPECT_EQ(g_received, std::vector<std::string>{std::to_string(created) + " 0 0"});
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data)) << "the new area takes icons";
}

TEST_F(AreaTest, ANewSmallIconSizeGrowsTheTaskbarAndIsBroadcast) {
    shell->ChangeSmallIconSide(24);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 24);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 24);
    RECT bar{};
    GetWindowRect(shell->Taskbar(), &bar);
    // The taskbar takes the height for 24-pixel icons and stays at the bottom of the
    // 240-pixel-high screen.
    EXPECT_EQ(bar.bottom - bar.top, host::shell::PcTaskbarHeight(24));
    EXPECT_EQ(bar.bottom, 240) << "across the bottom";
}

TEST_F(AreaTest, APopupMenuReturnsThePickOrPostsItAsACommand) {
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, u"First"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, u"Grey"));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 3, u"Third"));
    // An MF_STRING entry without text is refused and not added.
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 4, nullptr));
    EXPECT_EQ(LiveResources(), "window=1 menu=1");
    view.pick = 3;
    // With TPM_RETURNCMD the picked id comes back; only the three string entries are offered, with
    // the anchor at the given point.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, owner, nullptr), 3);
    ASSERT_EQ(view.menus.size(), 1u);
    EXPECT_EQ(view.menus[0].entries.size(), 3u) << "separators are not offered";
    EXPECT_EQ(view.menus[0].anchor.y, 6);
    view.pick = 2;
    // A grey entry's id is not returned; the result is 0, the same as a dismissal.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0) << "a grey entry";
    view.pick = 0;
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0) << "dismissed";
    view.pick = 1;
    // Without TPM_RETURNCMD, the call returns TRUE and posts the pick to the owner as WM_COMMAND
    // with the id in wParam.
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(msg.wParam, 1u);
    // A menu needs an owner window.
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr)) << "no window";
    EXPECT_TRUE(DestroyMenu(menu));
    // A second DestroyMenu fails, and LiveResources confirms the menu is gone.
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(LiveResources(), "window=1");
}

}  // namespace
}  // namespace wm_test
