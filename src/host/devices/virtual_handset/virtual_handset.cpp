// virtual_handset: the handset's state and the script lines it runs while the program
// waits for a message.
#include "host/devices/virtual_handset/virtual_handset.h"

#include <algorithm>
#include <string>

#include "host/core/text.h"
#include "host/devices/virtual_handset/text.h"
#include "host/system/host_registry.h"
#include "host/wm/window_manager.h"

namespace host::handset {
namespace {

// Only the low four bits choose the buttons, so flags above them leave the name unchanged; any
// other button code prints MB_UNKNOWN.
const char* BoxTypeName(unsigned type) {
    switch (type & 0xF) {
        case MB_OK: return "MB_OK";
        case MB_OKCANCEL: return "MB_OKCANCEL";
        case 2: return "MB_ABORTRETRYIGNORE";
        case 3: return "MB_YESNOCANCEL";
        case MB_YESNO: return "MB_YESNO";
        case 5: return "MB_RETRYCANCEL";
        default: return "MB_UNKNOWN";
    }
}

HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Depth-first search of the whole window tree, children included: in child mode the
// program's first window hangs below the taskbar.
HWND FindInTree(HWND first, std::u16string_view class_name, std::u16string_view title) {
    for (HWND window = first; window; window = GetWindow(window, GW_HWNDNEXT)) {
        WCHAR buffer[256] = {};
        if (GetClassNameW(window, buffer, 256) > 0 && class_name == buffer) {
            // Emptied first, so a window whose GetWindowTextW writes nothing compares as untitled;
            // names over 255 units are cut and cannot match a longer one.
            buffer[0] = 0;
            GetWindowTextW(window, buffer, 256);
            if (title == buffer) return window;
        }
        if (HWND found = FindInTree(GetWindow(window, GW_CHILD), class_name, title)) return found;
    }
    return nullptr;
}

}  // namespace

VirtualHandset::VirtualHandset(HandsetOptions options, std::ostream& out, std::ostream& err)
    : out_(out),
      err_(err),
      settings_file_(std::move(options.settings_file)),
      initial_screen_(options.screen),
      taskbar_kind_(options.taskbar),
      uptime_(options.uptime) {
    // The handset has been idle since it was switched on.
    idle_hundredths_ = uint64_t{uptime_} * 100;
    memory_.total_phys = kPowerOnMemoryTotal;
    memory_.load_percent = kPowerOnMemoryLoad;
    memory_.avail_phys = FreeMemory(kPowerOnMemoryTotal, kPowerOnMemoryLoad);
    store_.total = kPowerOnStoreTotal;
    store_.free = kPowerOnStoreFree;

    AttachDevice(this);
    AttachView(&view_);
    shell_.emplace(initial_screen_, taskbar_kind_);
    registry::SetDword(HKEY_CURRENT_USER, kPhoneLibraryKey, kSignalStrengthValue, 0);
}

// Each detach happens only while this handset is still the one attached, so a device or view
// attached later by other code keeps its place.
VirtualHandset::~VirtualHandset() {
    if (HasView() && &CurrentView() == &view_) AttachView(nullptr);
    if (&CurrentDevice() == this) AttachDevice(nullptr);
}

// Truncation to 32 bits makes the count wrap as the platform's does: an uptime of 4294967000 plus
// 500 virtual milliseconds reads as 204.
uint32_t VirtualHandset::TickCount() { return static_cast<uint32_t>(uptime_ + milliseconds_); }

uint32_t VirtualHandset::IdleTime() { return static_cast<uint32_t>(idle_hundredths_ / 100); }

// Each millisecond adds (100 - cpu) hundredths: 250 ms at 40 percent adds 15000, which IdleTime
// reads as 150 ms; cpu_percent_ must stay within 0 to 100.
void VirtualHandset::AdvanceClock(uint64_t ms) {
    milliseconds_ += ms;
    idle_hundredths_ += ms * (100 - cpu_percent_);
}

std::optional<std::vector<uint8_t>> VirtualHandset::ReadWholeFile(std::u16string_view path) {
    // Only the settings path, matched without regard to ASCII case, can be read, and only when the
    // options gave it contents; every other path reads as missing.
    if (settings_file_ && EqualsIgnoreAsciiCase(path, kSettingsPath)) return settings_file_;
    return std::nullopt;
}

bool VirtualHandset::HangUpRasConnection(uint64_t id) {
    // An id that was already hung up or disconnected by the script gives false and prints nothing.
    auto it = std::find_if(ras_.begin(), ras_.end(), [id](const auto& c) { return c.id == id; });
    if (it == ras_.end()) return false;
    out_ << "hangup " << Quoted(it->name) << std::endl;
    ras_.erase(it);
    return true;
}

BoxAnswer VirtualHandset::MessageBox(std::u16string_view caption, std::u16string_view text,
                                     unsigned type) {
    BoxAnswer answer = BoxAnswer::Ok;
    // One queued answer is used up per box, even by an OK-only box that then answers OK anyway;
    // with the queue empty every box answers OK.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // A box with only an OK button can only be answered OK.
    if ((type & 0xF) == MB_OK) answer = BoxAnswer::Ok;
    out_ << "messagebox " << Quoted(caption) << ' ' << BoxTypeName(type) << ' ' << Quoted(text)
         << " -> " << (answer == BoxAnswer::Ok ? "ok" : "cancel") << std::endl;
    return answer;
}

unsigned VirtualHandset::PopupMenu(const PopupMenuRequest& menu) {
    std::optional<std::u16string> pick;
    if (!menu_picks_.empty()) {
        pick = menu_picks_.front();
        menu_picks_.pop_front();
    }
    unsigned command = 0;
    out_ << "menu";
    for (const auto& entry : menu.entries) {
        out_ << ' ' << Quoted(entry.text);
        // The command == 0 test keeps the first exact, non-grayed match; every entry is printed
        // regardless, and without a pick nothing goes to err_.
        if (pick && command == 0 && entry.text == *pick && !entry.grayed) command = entry.command;
    }
    out_ << " -> " << (command != 0 ? Quoted(*pick) : std::string("none")) << std::endl;
    if (pick && command == 0) err_ << "vantlow-emu: the menu has no entry " << Quoted(*pick) << std::endl;
    return command;
}

// The line, not the pictures, decides what prints: printed_icons_ starts empty, so the first call
// always prints, even for no icons.
void VirtualHandset::NotificationIconsChanged(const std::vector<NotificationIcon>& icons) {
    std::string line = "icons";
    for (const auto& icon : icons)
        line += ' ' + std::to_string(icon.id) + ' ' + std::to_string(icon.picture.width) + 'x' +
                std::to_string(icon.picture.height) + ' ' + Quoted(icon.tooltip);
    if (line == printed_icons_) return;
    printed_icons_ = line;
    out_ << line << std::endl;
}

int VirtualHandset::Run(const Script& script) {
    // Setup lines run while phase_ is still Setup, so a wait among them moves the clock at once
    // instead of being left for Idle.
    for (const auto& command : script.setup) Execute(command);
    run_lines_ = script.run;
    next_line_ = 0;
    // Running must be set before the program starts, since Idle runs script lines only in the
    // Running phase.
    phase_ = Phase::Running;
    int result = 0;
    if (program_) {
        result = program_();
    } else {
        err_ << "vantlow-emu: no program to run" << std::endl;
        failed_ = true;
    }
    phase_ = Phase::Ended;
    return result;
}

bool VirtualHandset::Idle(std::optional<uint64_t> next_timer_in) {
    // Time on the handset is virtual: it passes here, never in a real wait.
    if (in_second_start_) {
        // The second copy is expected to return at once; a copy that runs a message loop
        // of its own would take over the script.
        EndStuckProgram("the second copy of the program kept running");
        return true;
    }
    // Setup and Ended run no script lines.
    if (phase_ != Phase::Running && phase_ != Phase::Closing) return true;
    if (wait_remaining_ > 0) {
        AdvanceWait(next_timer_in);
        return true;
    }
    // A wait under way still runs out first; only an Idle in Closing with no wait left counts the
    // program as stuck, because it should have ended its loop once asked to close.
    if (phase_ == Phase::Closing) {
        EndStuckProgram("the program did not end when its window was closed");
        return true;
    }
    if (next_line_ < run_lines_.size()) {
        Execute(run_lines_[next_line_++]);
        // A wait line takes its first step in the same call: wait 1000 with a timer due in 300
        // moves the clock 300 now and leaves 700 for later calls.
        if (wait_remaining_ > 0) AdvanceWait(next_timer_in);
        return true;
    }
    CloseProgram();
    return true;
}

void VirtualHandset::AdvanceWait(std::optional<uint64_t> next_timer_in) {
    // Time stops at the next timer so that it fires, and is handled, at its own moment.
    uint64_t step = wait_remaining_;
    if (next_timer_in && *next_timer_in < step) step = *next_timer_in;
    AdvanceClock(step);
    wait_remaining_ -= step;
}

void VirtualHandset::CloseProgram() {
    // Closing is set before posting, so an Idle reached again after the close was handled reports
    // the program as stuck.
    phase_ = Phase::Closing;
    // The search starts at the desktop's first child and wants a Dialog window titled exactly
    // Vantlow.
    HWND meter = FindInTree(GetWindow(nullptr, GW_CHILD), u"Dialog", u"Vantlow");
    if (!meter) {
        EndStuckProgram("the script ended and the program has no window \"Vantlow\" to close");
        return;
    }
    // Posted, not sent, so the close is handled inside the program's own message loop.
    PostMessageW(meter, WM_CLOSE, 0, 0);
}

void VirtualHandset::EndStuckProgram(const char* why) {
    // Reported once; the quit is posted again whenever a loop is still waiting, since a
    // loop nested in another (a second copy's) takes the first quit for itself.
    if (!stuck_reported_) {
        err_ << "vantlow-emu: " << why << "; ending it" << std::endl;
        stuck_reported_ = true;
    }
    failed_ = true;
    PostQuitMessage(0);
}

void VirtualHandset::Warn(const Command& command, const std::string& message) {
    // The same script:LINE: form as the parser's errors; a warning alone does not set failed_.
    err_ << "script:" << command.line << ": " << message << std::endl;
}

void VirtualHandset::Execute(const Command& c) {
    switch (c.op) {
        // Start is a marker only: the parser already splits setup lines from run lines, so nothing
        // is left to do here.
        case Op::Start:
            break;
        case Op::Wait:
            // While running, Idle spends the wait in steps that stop at timers; elsewhere the
            // clock jumps at once with no timer handled in between.
            if (phase_ == Phase::Running)
                wait_remaining_ = c.n1;
            else
                AdvanceClock(c.n1);
            break;
        case Op::Cpu:
        case Op::Memory:
        case Op::Storage:
            SetFigures(c);
            break;
        case Op::Registry:
        case Op::RegistryDelete:
            ChangeRegistry(c);
            break;
        case Op::RasConnect:
        case Op::RasSend:
        case Op::RasReceive:
        case Op::RasDisconnect:
            ChangeRas(c);
            break;
        case Op::NicAdd:
        case Op::NicSend:
        case Op::NicReceive:
        case Op::NicMedia:
        case Op::NicRemove:
        case Op::NicDriver:
            ChangeNics(c);
            break;
        case Op::Tap:
            shell::Tap(c.x, c.y);
            break;
        case Op::Answer:
            answers_.push_back(c.flag ? BoxAnswer::Ok : BoxAnswer::Cancel);
            break;
        case Op::Rotate:
            Rotate({static_cast<int>(c.n1), static_cast<int>(c.n2)});
            break;
        case Op::SecondStart:
            SecondStart();
            break;
        case Op::Snapshot:
            Snapshot(c);
            break;
        case Op::Windows:
            PrintWindows();
            break;
        case Op::IconClick:
        case Op::IconRightClick:
        case Op::MenuPick:
        case Op::TaskbarRestart:
        case Op::SmallIconSize:
            ChangeDesktop(c);
            break;
    }
}

void VirtualHandset::ChangeDesktop(const Command& c) {
    // On a handset taskbar the line is skipped with a warning and the run goes on.
    if (taskbar_kind_ != TaskbarKind::Pc) {
        Warn(c, "a PC's desktop has this, not a handset: give --taskbar pc");
        return;
    }
    switch (c.op) {
        case Op::IconClick:
        case Op::IconRightClick:
            if (!shell::ClickNotificationIconById(static_cast<uint32_t>(c.n1),
                                                  c.op == Op::IconClick ? IconClick::Left : IconClick::Right))
                Warn(c, "no notification icon " + std::to_string(c.n1));
            break;
        case Op::MenuPick:
            menu_picks_.push_back(c.name);
            break;
        case Op::TaskbarRestart:
            shell_->RestartTaskbar();
            break;
        default:
            shell_->ChangeSmallIconSide(static_cast<int>(c.n1));
            break;
    }
}

void VirtualHandset::SetFigures(const Command& c) {
    if (c.op == Op::Cpu) {
        cpu_percent_ = static_cast<uint32_t>(c.n1);
    } else if (c.op == Op::Storage) {
        store_.free = c.n1;
        store_.total = c.n2;
    } else {
        // Without byte counts the total stays and the available bytes follow the new load through
        // FreeMemory; with them, both are taken as given.
        memory_.load_percent = static_cast<uint32_t>(c.n1);
        if (c.flag) {
            memory_.avail_phys = c.n2;
            memory_.total_phys = c.n3;
        } else {
            memory_.avail_phys = FreeMemory(memory_.total_phys, memory_.load_percent);
        }
    }
}

void VirtualHandset::ChangeRegistry(const Command& c) {
    const HKEY root = RootKey(c.root);
    // The value keeps the low 32 bits of n1; flag chooses between deleting one named value and the
    // whole key.
    if (c.op == Op::Registry)
        registry::SetDword(root, c.key, c.value_name, static_cast<uint32_t>(c.n1));
    else if (c.flag)
        registry::DeleteValue(root, c.key, c.value_name);
    else
        registry::DeleteKey(root, c.key);
}

void VirtualHandset::ChangeRas(const Command& c) {
    auto ras = std::find_if(ras_.begin(), ras_.end(), [&](const auto& r) { return r.name == c.name; });
    if (c.op == Op::RasConnect) {
        if (ras != ras_.end())
            Warn(c, "RAS connection " + Quoted(c.name) + " is already connected");
        else
            ras_.push_back({next_ras_id_++, c.name, 0, 0});
        return;
    }
    if (ras == ras_.end()) {
        Warn(c, "no RAS connection " + Quoted(c.name));
    } else if (c.op == Op::RasDisconnect) {
        ras_.erase(ras);
    } else {
        // n1 is cut to 32 bits and added modulo 2^32: 4294967000 sent plus 500 more reads 204.
        uint32_t& counter = c.op == Op::RasSend ? ras->bytes_sent : ras->bytes_received;
        counter += static_cast<uint32_t>(c.n1);  // the platform's counters wrap
    }
}

void VirtualHandset::ChangeNics(const Command& c) {
    if (c.op == Op::NicDriver) {
        // The driver's presence is kept apart from the bindings: marking it absent leaves every
        // binding in place.
        ndis_driver_ = c.flag;
        return;
    }
    auto nic = std::find_if(nics_.begin(), nics_.end(), [&](const auto& n) { return n.name == c.name; });
    if (c.op == Op::NicAdd) {
        if (nic != nics_.end())
            Warn(c, "binding " + Quoted(c.name) + " already exists");
        else
            nics_.push_back({c.name, c.flag ? 1u : 0u, true, static_cast<uint32_t>(c.n1), 0, 0});
        return;
    }
    if (nic == nics_.end()) {
        Warn(c, "no binding " + Quoted(c.name));
    } else if (c.op == Op::NicSend) {
        nic->packets_sent += c.n1;
    } else if (c.op == Op::NicReceive) {
        nic->packets_received += c.n1;
    } else if (c.op == Op::NicMedia) {
        nic->connected = c.flag;
    } else {
        nics_.erase(nic);
    }
}

void VirtualHandset::SecondStart() {
    if (!program_) return;
    // in_second_start_ makes any Idle reached from this nested copy end it with a quit; once it
    // returns, control comes back here and the flag is cleared.
    in_second_start_ = true;
    program_();
    in_second_start_ = false;
    // The running copy has been told to close; nothing more of the script runs.
    if (phase_ == Phase::Running) phase_ = Phase::Closing;
}

void VirtualHandset::Rotate(ScreenSize screen) { shell_->ChangeScreen(screen); }

void VirtualHandset::Snapshot(const Command& command) {
    std::string error = "snapshots cannot be written here";
    if (snapshot_ &&
        snapshot_(wm::ComposeScreen(), command.path, static_cast<int>(command.n1), error))
        return;
    Warn(command, "snapshot " + command.path + ": " + error);
    // Unlike other warnings, a failed snapshot marks the whole run as failed.
    failed_ = true;
}

void VirtualHandset::PrintWindows() {
    for (const auto& w : wm::WindowTree()) {
        // Sizes are computed in 64 bits so an extreme rectangle cannot overflow int; the stream is
        // flushed once after the loop.
        const RECT& r = w.screen_rect;
        out_ << "window " << Quoted(w.class_name) << ' ' << Quoted(w.title) << ' ' << r.left << ','
             << r.top << ' ' << (int64_t{r.right} - r.left) << 'x' << (int64_t{r.bottom} - r.top) << ' '
             << (w.visible ? "visible" : "hidden") << '\n';
    }
    out_.flush();
}

}  // namespace host::handset
