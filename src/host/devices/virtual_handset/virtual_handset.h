// virtual_handset: a scripted, deterministic handset behind the platform stand-in. It has
// a virtual clock, CPU, memory and storage figures, the settings file beside the
// executable, RAS connections and network bindings; it runs the shell (taskbar, screen)
// and a view that answers message boxes from the script, and it runs the lines of a
// script whenever the program waits for a message.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "host/core/device.h"
#include "host/core/view.h"
#include "host/devices/virtual_handset/handset_figures.h"
#include "host/devices/virtual_handset/script.h"
#include "host/core/image.h"
#include "host/shell/shell.h"

namespace host::handset {

using TaskbarKind = shell::TaskbarKind;

struct HandsetOptions {
    ScreenSize screen{480, 640};
    // Content of the settings file beside the executable; none: the file does not exist.
    std::optional<std::vector<uint8_t>> settings_file;
    TaskbarKind taskbar = TaskbarKind::HHTaskBar;
    uint32_t uptime = 0;  // first GetTickCount value
};

// Writes a picture of the screen (wm::ComposeScreen, the composition the live views show)
// to a file; false with a reason when it could not.
using SnapshotWriter =
    std::function<bool(const host::Image& screen, const std::string& path, int zoom, std::string& error)>;

class VirtualHandset final : public Device {
public:
    static constexpr char16_t kModulePath[] = u"\\Program Files\\Vantlow\\Vantlow.exe";
    static constexpr char16_t kSettingsPath[] = u"\\Program Files\\Vantlow\\Vantlow.ini";
    static constexpr uint32_t kTaskbarColor = shell::Shell::kTaskbarColor;

    // Powers the handset on: attaches it as the current device and its view, and
    // starts the shell (registry values, taskbar). Message boxes, hang-ups and window
    // lists are printed to `out`; problems while running to `err`.
    VirtualHandset(HandsetOptions options, std::ostream& out, std::ostream& err);
    ~VirtualHandset() override;
    VirtualHandset(const VirtualHandset&) = delete;
    VirtualHandset& operator=(const VirtualHandset&) = delete;

    // The program's entry: runs its WinMain once and returns the result.
    void SetProgram(std::function<int()> entry) { program_ = std::move(entry); }
    void SetSnapshotWriter(SnapshotWriter writer) { snapshot_ = std::move(writer); }

    // Runs the setup lines at once, then starts the program; the run lines then run one
    // at a time whenever the program is idle. Returns the program's result.
    int Run(const Script& script);

    // Carries out one command now (a `wait` outside a run moves the clock at once).
    void Execute(const Command& command);

    // Something went wrong while running: a snapshot was not written, or the program
    // had to be ended because it did not end when its window was closed.
    bool Failed() const { return failed_; }

    HWND Taskbar() const { return shell_ ? shell_->Taskbar() : nullptr; }
    // False when the taskbar's window procedure is no longer its own: a program that
    // hooked it did not put it back.
    bool TaskbarProcedureIntact() const { return !shell_ || shell_->TaskbarProcedureIntact(); }
    static int TaskbarHeight(ScreenSize screen) { return shell::Shell::TaskbarHeight(screen); }
    ScreenSize Screen() const { return host::ScreenMetrics(); }

    // The next answer of the script (OK when none is left), printed with the box.
    BoxAnswer MessageBox(std::u16string_view caption, std::u16string_view text, unsigned type);
    // The script's next pick (none: the menu is dismissed), printed with the menu's
    // entries; the command of the entry picked, or 0.
    unsigned PopupMenu(const PopupMenuRequest& menu);
    // Prints the notification area's icons (id, size, tooltip) when they differ from
    // the last printed; a new picture alone prints nothing.
    void NotificationIconsChanged(const std::vector<NotificationIcon>& icons);

    // Device
    uint64_t Milliseconds() override { return milliseconds_; }
    uint32_t TickCount() override;
    uint32_t IdleTime() override;
    MemoryStatus Memory() override { return memory_; }
    StoreStatus Storage() override { return store_; }
    std::u16string ModulePath() override { return kModulePath; }
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) override;
    std::vector<RasConnectionInfo> RasConnections() override { return ras_; }
    bool HangUpRasConnection(uint64_t id) override;
    bool HasNdisDriver() override { return ndis_driver_; }
    std::vector<NicBindingInfo> NicBindings(NicDetail) override { return nics_; }
    bool Idle(std::optional<uint64_t> next_timer_in) override;

private:
    // The handset's screen as the program's boxes see it: each is answered at once.
    class ScriptedView final : public View {
    public:
        explicit ScriptedView(VirtualHandset& handset) : handset_(handset) {}
        void ShowMessageBox(const MessageBoxRequest& box) override {
            AnswerMessageBox(box.id, handset_.MessageBox(box.caption, box.text, box.type));
        }
        void ShowPopupMenu(const PopupMenuRequest& menu) override {
            AnswerPopupMenu(menu.id, handset_.PopupMenu(menu));
        }
        void NotificationIconsChanged(const std::vector<NotificationIcon>& icons) override {
            handset_.NotificationIconsChanged(icons);
        }

    private:
        VirtualHandset& handset_;
    };

    enum class Phase { Setup, Running, Closing, Ended };

    void AdvanceClock(uint64_t ms);
    void AdvanceWait(std::optional<uint64_t> next_timer_in);
    void CloseProgram();
    void EndStuckProgram(const char* why);
    void Warn(const Command& command, const std::string& message);
    // The lines of Execute, by what they change: the CPU, memory and store figures; the
    // registry; the RAS connections; the NDIS driver and its bindings.
    void SetFigures(const Command& command);
    void ChangeRegistry(const Command& command);
    void ChangeRas(const Command& command);
    void ChangeNics(const Command& command);
    void SecondStart();
    void Rotate(ScreenSize screen);
    void Snapshot(const Command& command);
    void PrintWindows();
    // The lines of a PC's desktop: icon clicks, menu picks, the shell's restart and a new
    // small-icon size. False, with a warning, without a PC's taskbar.
    void ChangeDesktop(const Command& command);

    std::ostream& out_;
    std::ostream& err_;
    std::optional<std::vector<uint8_t>> settings_file_;
    ScreenSize initial_screen_;
    TaskbarKind taskbar_kind_;
    uint32_t uptime_;
    uint64_t milliseconds_ = 0;
    uint64_t idle_hundredths_ = 0;  // idle milliseconds x 100, so every load is exact
    uint32_t cpu_percent_ = 0;
    MemoryStatus memory_;
    StoreStatus store_;
    ScriptedView view_{*this};
    std::optional<shell::Shell> shell_;

    std::vector<RasConnectionInfo> ras_;
    uint64_t next_ras_id_ = 1;
    std::vector<NicBindingInfo> nics_;
    bool ndis_driver_ = kPowerOnNdisDriver;
    std::deque<BoxAnswer> answers_;
    std::deque<std::u16string> menu_picks_;
    std::string printed_icons_;

    std::function<int()> program_;
    SnapshotWriter snapshot_;
    Phase phase_ = Phase::Setup;
    std::vector<Command> run_lines_;
    std::size_t next_line_ = 0;
    uint64_t wait_remaining_ = 0;
    bool in_second_start_ = false;
    bool stuck_reported_ = false;
    bool failed_ = false;
};

}  // namespace host::handset
