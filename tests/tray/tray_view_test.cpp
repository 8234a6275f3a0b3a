// tests/tray: the tray view's boxes on a session bus with a panel's watcher and no
// notification server: they go to the box view the tray is handed, opened for the first
// box and kept, which is told of boxes, its descriptors and its before-waits only, and
// whose answer ends the program's box; with no box view, a box takes its default button.
// Either is said once.
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fake_device.h"
#include "host/core/resources.h"
#include "host/core/unique_fd.h"
#include "host/shell/shell.h"
#include "host/views/tray/tray_view.h"
#include "host/views/tray/watcher_client.h"
#include "session_bus_fixture.h"

namespace tray_test {
namespace {

// A windowed view as the tray sees it: it shows a box, and the user's click comes later on
// its own descriptor, answering OK, which is never a box's default button here.
class ClickedBoxView final : public host::views::LiveView {
public:
    struct Told {
        std::vector<std::u16string> boxes;  // captions shown
        std::vector<uint64_t> closed;
        int windows = 0;  // notices of the program's windows
        int before_waits = 0;
        bool connected = false;
        bool shut = false;
    };

    explicit ClickedBoxView(Told& told) : told_(told), click_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    void ShowMessageBox(const host::MessageBoxRequest& box) override {
        told_.boxes.push_back(box.caption);
        waiting_.push_back(box.id);
        ::eventfd_write(click_.get(), 1);
    }
    void CloseMessageBox(uint64_t id) override { told_.closed.push_back(id); }
    void WatchDescriptors(std::vector<pollfd>& out) override { out.push_back({click_.get(), POLLIN, 0}); }
    void DescriptorReady(int fd, short) override {
        eventfd_t count = 0;
        if (fd != click_.get() || ::eventfd_read(click_.get(), &count) != 0) return;
        for (const uint64_t id : std::exchange(waiting_, {})) host::AnswerMessageBox(id, host::BoxAnswer::Ok);
    }
    void BeforeWait() override { ++told_.before_waits; }
    void WindowCreated(HWND) override { ++told_.windows; }
    void WindowMoved(HWND) override { ++told_.windows; }
    void WindowShown(HWND, bool) override { ++told_.windows; }
    void WindowPainted(HWND) override { ++told_.windows; }
    void Connect(host::shell::Shell& shell) override {
        told_.connected = true;
        LiveView::Connect(shell);
    }
    void Shutdown() override { told_.shut = true; }

private:
    Told& told_;
    host::UniqueFd click_;
    std::vector<uint64_t> waiting_;
};

int g_quits = 0;
// Ends a box that nothing answers, so that a broken fallback fails instead of hanging.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) {
    ++g_quits;
    PostQuitMessage(0);
}

class TrayBoxTest : public PrivateSessionBus {
protected:
    void SetUp() override {
        PrivateSessionBus::SetUp();
        watcher_ = Connect();
        ASSERT_GE(sd_bus_request_name(watcher_.get(), host::tray::WatcherClient::kWatcherService, 0), 0);
        device_.real_time = true;
        host::ResetHost();
        host::AttachDevice(&device_);
        g_quits = 0;
    }
    void TearDown() override {
        host::ResetHost();
        host::AttachDevice(nullptr);
        PrivateSessionBus::TearDown();
    }

    // Runs `boxes` boxes of OK and Cancel, Cancel the default, in the tray view that is
    // handed `opener`, on a PC's shell; their answers, with what the tray said.
    std::vector<int> RunBoxes(int boxes, host::tray::BoxViewOpener opener, std::string& said) {
        std::string why;
        std::unique_ptr<host::views::LiveView> tray =
            host::tray::OpenTrayView(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr, std::move(opener), why);
        EXPECT_TRUE(tray) << why;
        std::vector<int> answers;
        if (!tray) return answers;
        testing::internal::CaptureStderr();
        {
            host::views::LiveViewAttachment attached(*tray);
            host::shell::Shell shell({480, 640}, host::shell::TaskbarKind::Pc);
            tray->Connect(shell);
            const UINT_PTR give_up = SetTimer(nullptr, 0, 20000, GiveUp);
            for (int i = 0; i < boxes; ++i) {
                answers.push_back(MessageBoxW(nullptr, u"Free memory", u"Vantlow", MB_OKCANCEL | MB_DEFBUTTON2));
                // The program's windows change between the boxes: the tray's news alone.
                shell.ChangeScreen({640 + 10 * i, 480});
            }
            KillTimer(nullptr, give_up);
        }
        said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_quits, 0) << "a box was never answered";
        return answers;
    }

    test_support::FakeDevice device_;
    BusConnection watcher_;
};

TEST_F(TrayBoxTest, WithoutANotificationServerBoxesGoToTheBoxViewOpenedOnceAndItsAnswerReachesTheProgram) {
    ClickedBoxView::Told told;
    int opened = 0;
    std::string said;
    const std::vector<int> answers = RunBoxes(
        2,
        [&] {
            ++opened;
            return host::tray::BoxView{std::make_unique<ClickedBoxView>(told), "the Wayland view", ""};
        },
        said);
    EXPECT_EQ(answers, (std::vector<int>{IDOK, IDOK}));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(told.boxes, (std::vector<std::u16string>{u"Vantlow", u"Vantlow"}));
    EXPECT_GT(told.before_waits, 0);
    // The box view shows the boxes and nothing else: no window of the program, and the
    // program's screen stays the tray's.
    EXPECT_EQ(told.windows, 0);
    EXPECT_FALSE(told.connected);
    EXPECT_TRUE(told.shut);
    EXPECT_EQ(said, "vantlow: no notification server is on the session bus: boxes open in the Wayland view\n");
}

TEST_F(TrayBoxTest, WithoutANotificationServerOrABoxViewBoxesTakeTheirDefaultButton) {
    int opened = 0;
    std::string said;
    const std::vector<int> answers = RunBoxes(
        2,
        [&] {
            ++opened;
            return host::tray::BoxView{nullptr, "", "WAYLAND_DISPLAY is not set, and DISPLAY is not set"};
        },
        said);
    EXPECT_EQ(answers, (std::vector<int>{IDCANCEL, IDCANCEL}));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(said,
              "vantlow: no notification server is on the session bus: boxes are answered with their default button "
              "(WAYLAND_DISPLAY is not set, and DISPLAY is not set)\n");
}

}  // namespace
}  // namespace tray_test
