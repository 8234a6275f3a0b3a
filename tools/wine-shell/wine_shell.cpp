// wine-shell: plays the handset's shell for the program under Wine. It puts up the
// taskbar window, scripts the device's figures through shared memory, starts the
// program beside it and runs a script of vantlow-emu's commands against it, printing
// what vantlow-emu prints: message boxes, hang-ups, window lists, and screen snapshots
// (as PPM, with the rectangles of the program's visible windows beside them). The script
// is read by vantlow-emu's own parser, so a bad line gets the same message here; a line
// the shell cannot play (rotate, wait before start, a zoomed snapshot, a name longer
// than the shared records hold) is refused the same way before anything runs.
//
//   wine-shell --exe PATH --script FILE [--taskbar hhtaskbar|tray|none|pc] [--tap-dir DIR]
//              [--real]
//
// With "--taskbar pc" the shell puts up no taskbar of its own: it waits for the PC's
// ("Shell_TrayWnd", the one Wine's explorer shows on its virtual desktop), and the
// program shows its meters as that taskbar's notification icons.
//
// The program's clock is the script's: "wait" moves it on and delivers each tick of the
// program's timers at its moment, in order, and waits until the program has handled it.
// On a PC's taskbar, icon-click and icon-right-click are real clicks too: the shell asks
// for "icon ID left|right SNAPSHOT" (the last snapshot it wrote) and the runner clicks
// where that snapshot shows the icon; the menu a right click opens is answered by a real
// click as vantlow-emu answered it (AnswerMenu); taskbar-restart empties the area and
// sends "TaskbarCreated" as a new explorer would.
// A tap is a real click: the shell writes DIR/tap-request ("X Y") and waits for
// DIR/tap-done, which the test's runner writes after clicking with the X server's own
// tools; without --tap-dir the click is sent with SendInput. With --real the program is
// the plain Vantlow.exe, which measures the machine itself: "wait" then only lets real
// time pass.
//
// Exit status: 0 when the script ran; 1 when something of it failed; 2 for bad
// arguments or a bad script line (reported as script:LINE: message before anything runs);
// 3 when the program could not be started.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/core/utf.h"
#include "host/devices/virtual_handset/handset_figures.h"
#include "host/devices/virtual_handset/script.h"
#include "host/devices/virtual_handset/text.h"
#include "host/shell/shell_values.h"
#include "scripted/scripted_state.h"
#include "window/meter_titles.h"

namespace {

using host::handset::Command;
using host::handset::Op;
using host::handset::RegistryRoot;

ScriptedState* state = nullptr;
// Registry changes reach the program through its own notification thread: they are
// given time to arrive before the next tick.
bool registryChanged = false;
HWND taskbar = nullptr;
// The taskbar is the PC's, of Wine's explorer: it is painted, and ended, by explorer.
bool pcTaskbar = false;
std::wstring lastSnapshot;
std::vector<HANDLE> programs;
std::vector<DWORD> programIds;
std::deque<bool> answers;
std::wstring exePath;
std::wstring tapDir;
bool failed = false;
bool realProgram = false;

void Fail(int line, const std::string& message) {
    std::fprintf(stderr, "script:%d: %s\n", line, message.c_str());
    failed = true;
}

// Windows' wide strings and the parser's are both UTF-16.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string Utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::string Utf8(const std::wstring& text) { return host::Utf16ToUtf8(Utf16(text)); }

// As vantlow-emu quotes captions, titles and names.
std::string Quoted(const std::wstring& text) { return host::handset::Quoted(Utf16(text)); }

// Sleeps while handling the shell's own messages: the taskbar paints, and in child mode
// the program's windows are its children, whose creation, moves and destruction wait
// for the taskbar's thread to answer.
void Pause(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        DWORD left = (DWORD)(end - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
    }
}

// Lets the program deliver what is on its way (registry notifications) and paint.
void Settle() {
    if (registryChanged) {
        Pause(300);
        registryChanged = false;
    }
}

// Moves the clock on by `ms`, sending every timer's ticks at their moments: the earliest
// first, and of those due together the one set first.
void Wait(ULONGLONG ms) {
    const ULONGLONG target = state->now + ms;
    for (;;) {
        int next = -1;
        for (int i = 0; i < ScriptedTimers; ++i) {
            const ScriptedTimer& t = state->timers[i];
            if (t.used && t.due <= target && (next < 0 || t.due < state->timers[next].due)) next = i;
        }
        if (next < 0) break;
        ScriptedTimer& timer = state->timers[next];
        Settle();
        state->now = timer.due;
        // A period of 0 would tick for ever at one moment.
        timer.due += timer.period == 0 ? 1 : timer.period;
        DWORD_PTR result = 0;
        HWND window = (HWND)(ULONG_PTR)timer.window;
        if (!SendMessageTimeoutW(window, WM_TIMER, (WPARAM)timer.id, 0, SMTO_NORMAL, 10000,
                                 &result) && IsWindow(window)) {
            std::fprintf(stderr, "wine-shell: the program did not take its tick at %llu ms\n",
                         state->now);
            failed = true;
            break;
        }
    }
    state->now = target;
}

// Has every window of the program paint what it has drawn, and the screen show it.
void Flush();

bool IsProgramWindow(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    for (DWORD id : programIds)
        if (id == process) return true;
    return false;
}

std::wstring ClassOf(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

std::wstring TitleOf(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

bool IsMeterTitle(const std::wstring& title) {
    return title == CPU_METER_TITLE || title == RAS_METER_TITLE || title == NDIS_METER_TITLE;
}

bool IsDialog(HWND window) { return ClassOf(window) == PLATFORM_DIALOG_CLASS; }

// The first visible window of the program's process that `matches`, or null.
HWND FindProgramWindow(bool (*matches)(HWND)) {
    struct Search {
        bool (*matches)(HWND);
        HWND found = nullptr;
    } search{matches};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window) || !IsProgramWindow(window) || !search->matches(window)) return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A message box of the program: a dialog that is no meter.
HWND FindBox() {
    return FindProgramWindow([](HWND window) { return IsDialog(window) && !IsMeterTitle(TitleOf(window)); });
}

std::wstring BoxText(HWND box) {
    // The text is the box's static control (id 0xFFFF).
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text) return TitleOf(text);
    return std::wstring();
}

// Prints the connections the program has hung up since the last report, as vantlow-emu
// prints them.
void ReportHangUps() {
    for (LONG i = 0; i < state->hangUpCount && i < ScriptedHangUps; ++i)
        std::printf("hangup %s\n", Quoted(state->hangUps[i]).c_str());
    state->hangUpCount = 0;
    std::fflush(stdout);
}

// Answers every box that shows within `waitMs`, the way vantlow-emu does.
void AnswerBoxes(DWORD waitMs) {
    ULONGLONG end = GetTickCount64() + waitMs;
    while (GetTickCount64() < end) {
        HWND box = FindBox();
        if (!box) {
            Pause(10);
            continue;
        }
        // Wait for the text to be set up, then read everything before answering.
        Pause(50);
        bool okCancel = GetDlgItem(box, IDCANCEL) != nullptr;
        bool ok = true;
        if (!answers.empty()) {
            ok = answers.front();
            answers.pop_front();
        }
        if (!okCancel) ok = true;
        std::printf("messagebox %s %s %s -> %s\n", Quoted(TitleOf(box)).c_str(),
                    okCancel ? "MB_OKCANCEL" : "MB_OK", Quoted(BoxText(box)).c_str(),
                    ok ? "ok" : "cancel");
        std::fflush(stdout);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(ok ? IDOK : IDCANCEL, BN_CLICKED),
                     (LPARAM)GetDlgItem(box, ok ? IDOK : IDCANCEL));
        ULONGLONG gone = GetTickCount64() + 3000;
        while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < gone) Pause(10);
        // A hang-up follows the box's answer at once.
        Pause(50);
        ReportHangUps();
        end = GetTickCount64() + 200;
    }
}

// Asks the test's runner for a real click (DIR/tap-request) and waits until it says it
// clicked (DIR/tap-done).
void RequestClick(const std::string& request_text) {
    std::wstring request = tapDir + L"/tap-request";
    std::wstring done = tapDir + L"/tap-done";
    DeleteFileW(done.c_str());
    FILE* file = _wfopen((request + L".part").c_str(), L"wb");
    if (file) {
        std::fprintf(file, "%s\n", request_text.c_str());
        std::fclose(file);
        MoveFileExW((request + L".part").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ULONGLONG end = GetTickCount64() + 20000;
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > end) {
            std::fprintf(stderr, "wine-shell: nobody clicked (%s)\n", request_text.c_str());
            failed = true;
            break;
        }
        Pause(10);
    }
    DeleteFileW(done.c_str());
}

void Tap(int x, int y) {
    Flush();
    if (getenv("WINE_SHELL_DEBUG")) {
        POINT p = {x, y};
        HWND at = WindowFromPoint(p);
        std::fprintf(stderr, "tap %d,%d: window %p %s\n", x, y, (void*)at, Utf8(TitleOf(at)).c_str());
    }
    if (!tapDir.empty()) {
        RequestClick(std::to_string(x) + " " + std::to_string(y));
    } else {
        SetCursorPos(x, y);
        INPUT input[2] = {};
        input[0].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].type = INPUT_MOUSE;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
    }
    AnswerBoxes(1000);
}

// The program's open popup menu (Windows' class "#32768"), or null.
HWND FindMenu() {
    return FindProgramWindow([](HWND window) { return ClassOf(window) == L"#32768"; });
}

// Has the runner pick an entry of the open menu, or dismiss it, with a real click:
// another process cannot read a menu's entries here, so the runner takes them, and the
// pick, from vantlow-emu's "menu" line, and finds the entry's place from the menu's
// client area ("menu LEFT TOP RIGHT BOTTOM" on the screen), in which the entries of
// text stand one under another, all of one height.
void AnswerMenu(HWND menuWindow) {
    RECT area = {};
    GetClientRect(menuWindow, &area);
    MapWindowPoints(menuWindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    RequestClick("menu " + std::to_string(area.left) + " " + std::to_string(area.top) + " " +
                 std::to_string(area.right) + " " + std::to_string(area.bottom));
    ULONGLONG gone = GetTickCount64() + 10000;
    while (IsWindow(menuWindow) && IsWindowVisible(menuWindow) && GetTickCount64() < gone) Pause(10);
}

// A real click on a notification icon where the last snapshot shows it; after a right
// click, the menu it opens is answered.
void ClickIcon(const Command& c, bool right) {
    if (tapDir.empty() || lastSnapshot.empty()) {
        Fail(c.line, "an icon is clicked here only with --tap-dir, after a snapshot");
        return;
    }
    Flush();
    RequestClick("icon " + std::to_string(c.n1) + (right ? " right " : " left ") + Utf8(lastSnapshot));
    if (!right) {
        AnswerBoxes(1000);
        return;
    }
    ULONGLONG end = GetTickCount64() + 10000;
    HWND menuWindow = nullptr;
    while (!(menuWindow = FindMenu()) && GetTickCount64() < end) Pause(10);
    if (!menuWindow) {
        Fail(c.line, "no menu came");
        return;
    }
    AnswerMenu(menuWindow);
    AnswerBoxes(1000);
}

void ListWindow(HWND window, std::vector<HWND>& out) {
    std::wstring cls = ClassOf(window);
    if (window != taskbar && (!IsProgramWindow(window) || cls == L"IME")) return;
    out.push_back(window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ListWindow(child, out);
}

std::vector<HWND> ShownWindows() {
    std::vector<HWND> all;
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window;
         window = GetWindow(window, GW_HWNDNEXT))
        ListWindow(window, all);
    return all;
}

void Flush() {
    Settle();
    Pause(0);
    for (HWND window : ShownWindows())
        if (window != taskbar) RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (pcTaskbar) {
        // The icons reached explorer by sent messages; once its thread answers, it has
        // taken them, and the redraw paints them.
        DWORD_PTR result = 0;
        SendMessageTimeoutW(taskbar, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
        RedrawWindow(taskbar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    Pause(150);
}

void PrintWindows() {
    Flush();
    for (HWND window : ShownWindows()) {
        RECT r = {};
        GetWindowRect(window, &r);
        std::wstring cls = ClassOf(window);
        if (IsDialog(window)) cls = L"Dialog";  // as the handset names its class
        bool visible = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
        std::printf("window %s %s %ld,%ld %ldx%ld %s\n", Quoted(cls).c_str(),
                    Quoted(TitleOf(window)).c_str(), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, visible ? "visible" : "hidden");
    }
    std::fflush(stdout);
}

// The whole screen as PPM, and beside it FILE.rects: one "X Y W H" line per visible
// window of the program, the parts a comparison looks at.
void Snapshot(const std::wstring& path) {
    Flush();
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file) {
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
        const unsigned char* p = static_cast<const unsigned char*>(bits);
        std::vector<unsigned char> row(width * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* px = p + (y * width + x) * 4;
                row[x * 3] = px[2];
                row[x * 3 + 1] = px[1];
                row[x * 3 + 2] = px[0];
            }
            std::fwrite(row.data(), 1, row.size(), file);
        }
        std::fclose(file);
    } else {
        std::fprintf(stderr, "wine-shell: cannot write %s\n", Utf8(path).c_str());
        failed = true;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    FILE* rects = _wfopen((path + L".rects").c_str(), L"wb");
    if (rects) {
        for (HWND window : ShownWindows()) {
            if (window == taskbar || !IsWindowVisible(window)) continue;
            RECT r = {};
            GetWindowRect(window, &r);
            std::fprintf(rects, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left,
                         r.bottom - r.top);
        }
        std::fclose(rects);
    }
}

HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void SetRegistry(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(handle, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
        RegCloseKey(handle);
    }
}

void DeleteRegistry(HKEY root, const std::wstring& key, const std::wstring* name) {
    if (!name) {
        RegDeleteKeyW(root, key.c_str());
        return;
    }
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS) {
        RegDeleteValueW(handle, name->c_str());
        RegCloseKey(handle);
    }
}

ScriptedRas* FindRas(const std::wstring& name) {
    for (auto& ras : state->ras)
        if (ras.used && name == ras.name) return &ras;
    return nullptr;
}

ScriptedNic* FindNic(const std::wstring& name) {
    for (auto& nic : state->nic)
        if (nic.used && name == nic.name) return &nic;
    return nullptr;
}

bool StartProgram() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::wstring command = L"\"" + exePath + L"\"";
    if (!CreateProcessW(exePath.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    programs.push_back(process.hProcess);
    programIds.push_back(process.dwProcessId);
    return true;
}

// Waits up to `ms` for the program (every copy) to end; its exit code, or -1.
int WaitForPrograms(DWORD ms) {
    int code = -1;
    for (size_t i = 0; i < programs.size(); ++i) {
        ULONGLONG end = GetTickCount64() + ms;
        while (WaitForSingleObject(programs[i], 0) == WAIT_TIMEOUT) {
            Pause(10);
            AnswerBoxes(0);
            if (GetTickCount64() > end) {
                TerminateProcess(programs[i], 99);
                std::fprintf(stderr, "wine-shell: the program did not end; ending it\n");
                failed = true;
            }
        }
        DWORD exit = 0;
        GetExitCodeProcess(programs[i], &exit);
        if (i == 0) code = (int)exit;
    }
    return code;
}

LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A click on the bare taskbar does nothing. Were it activated, Wine without a window
    // manager would raise its X window above the topmost meters (though Windows' order
    // keeps them above), and the next real click would miss them.
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT all;
        GetClientRect(window, &all);
        HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The lines this shell cannot play, each refused as vantlow-emu refuses a bad line.
std::vector<std::string> LinesNotPlayedHere(const host::handset::Script& script, bool pc) {
    std::vector<std::string> errors;
    auto refuse = [&](const Command& c, const std::string& why) {
        errors.push_back("script:" + std::to_string(c.line) + ": " + why);
    };
    auto check = [&](const Command& c, bool beforeStart) {
        if (c.op == Op::Rotate)
            refuse(c, "rotate is not played here: the screen is the X server's");
        if (!pc && (c.op == Op::IconClick || c.op == Op::IconRightClick || c.op == Op::MenuPick))
            refuse(c, "the notification area is not played here: this shell is a handset's");
        if ((!pc && c.op == Op::TaskbarRestart) || (c.op == Op::SmallIconSize && !(pc && beforeStart)))
            refuse(c, "the taskbar and the icon size are not changed here");
        if (c.op == Op::Wait && beforeStart) refuse(c, "wait before start is not played here");
        if (c.op == Op::Snapshot && c.n1 != 1)
            refuse(c, "ZOOM is not played here: snapshots are written one to one");
        // Connection and binding names are kept in the shared records' fixed buffers.
        if (c.name.size() >= (size_t)ScriptedNameUnits)
            refuse(c, "the name " + host::handset::Quoted(c.name) + " is longer than " +
                          std::to_string(ScriptedNameUnits - 1) + " characters here");
    };
    for (const Command& c : script.setup) check(c, true);
    for (const Command& c : script.run) check(c, false);
    return errors;
}

// The CPU, memory and store figures of a cpu, memory or storage line.
void SetFigures(const Command& c) {
    if (c.op == Op::Cpu) {
        // Idle time so far at the moment of the change, then the new share.
        ULONGLONG since = state->now >= state->cpuSince ? state->now - state->cpuSince : 0;
        state->idleHundredthsAtSince += since * (100 - state->cpuPercent);
        state->cpuSince = (DWORD)state->now;
        state->cpuPercent = (DWORD)c.n1;
    } else if (c.op == Op::Storage) {
        state->storeFree = c.n1;
        state->storeTotal = c.n2;
    } else {
        state->memoryLoad = (DWORD)c.n1;
        if (c.flag) {
            state->memoryAvail = c.n2;
            state->memoryTotal = c.n3;
        } else {
            state->memoryAvail = host::handset::FreeMemory(state->memoryTotal, state->memoryLoad);
        }
    }
}

// A registry or registry-delete line; `started` says whether the program runs yet.
void ChangeRegistry(const Command& c, bool started) {
    if (c.op == Op::Registry) {
        SetRegistry(RootKey(c.root), Wide(c.key), Wide(c.value_name), (DWORD)c.n1);
    } else {
        const std::wstring name = Wide(c.value_name);
        DeleteRegistry(RootKey(c.root), Wide(c.key), c.flag ? &name : nullptr);
    }
    registryChanged = started;
}

// The first unused slot of a shared table, or null when every slot is taken.
template <typename Slot, std::size_t Count>
Slot* FreeSlot(Slot (&slots)[Count]) {
    for (Slot& slot : slots)
        if (!slot.used) return &slot;
    return nullptr;
}

// A ras line: the connections the program enumerates.
void ChangeRas(const Command& c) {
    ScriptedRas* ras = FindRas(Wide(c.name));
    if (c.op == Op::RasConnect) {
        static DWORD nextId = 1;
        if (ras) {
            Fail(c.line, "RAS connection " + host::handset::Quoted(c.name) + " is already connected");
            return;
        }
        ras = FreeSlot(state->ras);
        if (!ras) {
            Fail(c.line, "no room for another RAS connection here (at most " +
                             std::to_string(ScriptedConnections) + ")");
            return;
        }
        ZeroMemory(ras, sizeof(*ras));
        lstrcpynW(ras->name, Wide(c.name).c_str(), ScriptedNameUnits);
        ras->id = nextId++;
        ras->used = 1;
    } else if (!ras) {
        Fail(c.line, "no RAS connection " + host::handset::Quoted(c.name));
    } else if (c.op == Op::RasDisconnect) {
        ras->used = 0;
    } else {
        // The platform's counters wrap.
        DWORD& counter = c.op == Op::RasSend ? ras->bytesSent : ras->bytesReceived;
        counter += (DWORD)c.n1;
    }
}

// A nic line: the driver and the bindings it reports.
void ChangeNics(const Command& c) {
    if (c.op == Op::NicDriver) {
        state->ndisDriver = c.flag ? 1 : 0;
        return;
    }
    ScriptedNic* nic = FindNic(Wide(c.name));
    if (c.op == Op::NicAdd) {
        if (nic) {
            Fail(c.line, "binding " + host::handset::Quoted(c.name) + " already exists");
            return;
        }
        nic = FreeSlot(state->nic);
        if (!nic) {
            Fail(c.line, "no room for another binding here (at most " +
                             std::to_string(ScriptedBindings) + ")");
            return;
        }
        ZeroMemory(nic, sizeof(*nic));
        lstrcpynW(nic->name, Wide(c.name).c_str(), ScriptedNameUnits);
        nic->medium = c.flag ? 1 : 0;
        nic->connected = 1;
        nic->linkSpeed = (DWORD)c.n1;
        nic->used = 1;
    } else if (!nic) {
        Fail(c.line, "no binding " + host::handset::Quoted(c.name));
    } else if (c.op == Op::NicSend) {
        nic->packetsSent += c.n1;
    } else if (c.op == Op::NicReceive) {
        nic->packetsReceived += c.n1;
    } else if (c.op == Op::NicMedia) {
        nic->connected = c.flag ? 1 : 0;
    } else {
        nic->used = 0;
    }
}

void RestartTaskbar(const Command& c);

// Runs one line of the script; `started` says whether the program runs yet. Returns
// false when the script must stop: a second copy has closed the program.
bool Play(const Command& c, bool started) {
    switch (c.op) {
        case Op::Start:
            break;
        case Op::Wait:
            if (realProgram)
                Pause((DWORD)c.n1);
            else
                Wait(c.n1);
            ReportHangUps();
            break;
        case Op::Cpu:
        case Op::Memory:
        case Op::Storage:
            SetFigures(c);
            break;
        case Op::Registry:
        case Op::RegistryDelete:
            ChangeRegistry(c, started);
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
            Tap(c.x, c.y);
            break;
        case Op::Answer:
            answers.push_back(c.flag);
            break;
        case Op::Rotate:
            // Refused before the script runs.
            Fail(c.line, "rotate is not played here");
            break;
        case Op::SecondStart:
            if (!StartProgram()) {
                Fail(c.line, "cannot start a second copy");
                break;
            }
            // The second copy shows its box and closes the first; nothing more runs.
            return false;
        case Op::Snapshot:
            lastSnapshot = Wide(host::Utf8ToUtf16Lossy(c.path));
            Snapshot(lastSnapshot);
            break;
        case Op::Windows:
            PrintWindows();
            break;
        case Op::IconClick:
        case Op::IconRightClick:
            ClickIcon(c, c.op == Op::IconRightClick);
            break;
        case Op::MenuPick:
            // The runner picks it (AnswerMenu).
            break;
        case Op::TaskbarRestart:
            RestartTaskbar(c);
            break;
        case Op::SmallIconSize:
            // Before start only: the desktop's DPI, which the runner set, must give it.
            if (GetSystemMetrics(SM_CXSMICON) != (int)c.n1 || GetSystemMetrics(SM_CYSMICON) != (int)c.n1) {
                Fail(c.line, "the small icons here are " + std::to_string(GetSystemMetrics(SM_CXSMICON)) +
                                 " pixels, not " + std::to_string(c.n1));
            }
            break;
    }
    return true;
}

// The options; false when the program or the script is not named.
bool ReadArguments(int argc, wchar_t** argv, std::wstring& scriptPath, std::wstring& taskbarKind) {
    for (int i = 1; i < argc; ++i) {
        std::wstring option = argv[i];
        if (option == L"--real") {
            realProgram = true;
            continue;
        }
        if (i + 1 >= argc) break;
        std::wstring value = argv[++i];
        if (option == L"--exe") exePath = value;
        else if (option == L"--script") scriptPath = value;
        else if (option == L"--taskbar") taskbarKind = value;
        else if (option == L"--tap-dir") tapDir = value;
    }
    return !exePath.empty() && !scriptPath.empty();
}

// Reads the whole script before anything runs, as vantlow-emu reads it; false, with the
// reasons on standard error, when it cannot be read or played here.
bool ReadScript(const std::wstring& path, bool pc, host::handset::Script& script) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        std::fprintf(stderr, "wine-shell: cannot read the script\n");
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);

    std::vector<std::string> errors;
    if (host::handset::ParseScript(text, script, errors)) errors = LinesNotPlayedHere(script, pc);
    for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
    return errors.empty();
}

// Creates the shared figures with the handset's own at power-on, and the registry values
// its shell and phone library keep. False when the shared memory cannot be had.
bool ShareFigures() {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(ScriptedState), SCRIPTED_STATE_NAME);
    state = static_cast<ScriptedState*>(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ScriptedState)));
    if (!state) return false;
    using namespace host::handset;
    state->memoryTotal = kPowerOnMemoryTotal;
    state->memoryLoad = kPowerOnMemoryLoad;
    state->memoryAvail = FreeMemory(kPowerOnMemoryTotal, kPowerOnMemoryLoad);
    state->storeTotal = kPowerOnStoreTotal;
    state->storeFree = kPowerOnStoreFree;
    state->ndisDriver = kPowerOnNdisDriver ? 1 : 0;
    for (const char16_t* key : host::shell::kConnectionCountKeys)
        SetRegistry(HKEY_LOCAL_MACHINE, Wide(key), Wide(host::shell::kConnectionCountValue), 0);
    SetRegistry(HKEY_CURRENT_USER, Wide(kPhoneLibraryKey), Wide(kSignalStrengthValue), 0);
    return true;
}

// Waits up to 60 s for the PC's taskbar that Wine's explorer shows; false without one.
bool FindPcTaskbar() {
    ULONGLONG end = GetTickCount64() + 60000;
    for (;;) {
        taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
        if (taskbar && IsWindowVisible(taskbar)) return true;
        if (GetTickCount64() > end) return false;
        Pause(50);
    }
}

// The handset's taskbar across the top of the screen, of the class `kind` names; none
// for "none". False when the PC's taskbar ("pc") did not come.
bool PutUpTaskbar(const std::wstring& kind) {
    if (kind == L"none") return true;
    if (kind == L"pc") {
        pcTaskbar = true;
        return FindPcTaskbar();
    }
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = TaskbarProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kind == L"tray" ? L"Tray" : L"HHTaskBar";
    RegisterClassW(&windowClass);
    // The meters may be its children: they paint themselves.
    taskbar = CreateWindowExW(WS_EX_NOACTIVATE, windowClass.lpszClassName, L"",
                              WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                              host::shell::TaskbarHeight(width, height), nullptr, nullptr,
                              windowClass.hInstance, nullptr);
    UpdateWindow(taskbar);
    return true;
}

// As a new explorer would: the area starts empty, and "TaskbarCreated" goes to every
// window. The icons are each meter's, ids 1 (CPU), 2 (RAS) and 3 (NDIS).
void RestartTaskbar(const Command& c) {
    Flush();
    int taken = 0;
    for (HWND window : ShownWindows()) {
        const std::wstring title = TitleOf(window);
        UINT id = title == CPU_METER_TITLE ? 1 : title == RAS_METER_TITLE ? 2 : title == NDIS_METER_TITLE ? 3 : 0;
        if (!id || !IsDialog(window)) continue;
        NOTIFYICONDATAW data = {};
        data.cbSize = sizeof(data);
        data.hWnd = window;
        data.uID = id;
        if (Shell_NotifyIconW(NIM_DELETE, &data)) ++taken;
    }
    if (taken == 0) Fail(c.line, "the program had no icon in the notification area");
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_NORMAL,
                        10000, &result);
}

// The program's CPU meter window, or null.
HWND FindCpuMeter() {
    for (HWND window : ShownWindows())
        if (IsDialog(window) && TitleOf(window) == CPU_METER_TITLE) return window;
    return nullptr;
}

// The program waits in its message loop: the scripted build has set its first timer;
// the real one shows its CPU meter.
bool ProgramReady() { return realProgram ? FindCpuMeter() != nullptr : state->timers[0].used != 0; }

// Waits, answering boxes, until the first copy is ready or has ended (a box and out).
void WaitUntilReady() {
    WaitForInputIdle(programs[0], 20000);
    ULONGLONG readyBy = GetTickCount64() + 20000;
    while (!ProgramReady() && GetTickCount64() < readyBy &&
           WaitForSingleObject(programs[0], 0) == WAIT_TIMEOUT) {
        AnswerBoxes(0);
        Pause(10);
    }
}

// Runs the script's lines against the started program and, at the end of the script,
// closes it as vantlow-emu does. Returns the program's exit code.
int RunScript(const std::vector<Command>& lines) {
    WaitUntilReady();
    if (!ProgramReady()) {
        AnswerBoxes(1000);
        return WaitForPrograms(10000);
    }
    Pause(100);
    for (const Command& line : lines) {
        if (WaitForSingleObject(programs[0], 0) != WAIT_TIMEOUT) break;
        if (!Play(line, true)) {
            AnswerBoxes(3000);
            return WaitForPrograms(10000);
        }
    }
    if (HWND meter = FindCpuMeter()) PostMessageW(meter, WM_CLOSE, 0, 0);
    return WaitForPrograms(10000);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring scriptPath, taskbarKind = L"hhtaskbar";
    if (!ReadArguments(argc, argv, scriptPath, taskbarKind)) {
        std::fprintf(stderr, "usage: wine-shell --exe PATH --script FILE [--taskbar KIND] "
                             "[--tap-dir DIR] [--real]\n");
        return 2;
    }
    host::handset::Script script;
    if (!ReadScript(scriptPath, taskbarKind == L"pc", script)) return 2;
    if (!ShareFigures()) return 3;
    if (!PutUpTaskbar(taskbarKind)) {
        std::fprintf(stderr, "wine-shell: no PC taskbar (Shell_TrayWnd) came up\n");
        return 3;
    }

    // Lines before "start" set up the device; without one the program starts first.
    for (const Command& command : script.setup) Play(command, false);
    Pause(100);
    if (!StartProgram()) {
        std::fprintf(stderr, "wine-shell: cannot start the program\n");
        return 3;
    }
    const int code = RunScript(script.run);
    ReportHangUps();
    std::printf("exit %d\n", code);
    std::fflush(stdout);
    for (HANDLE process : programs) CloseHandle(process);
    if (taskbar && !pcTaskbar) DestroyWindow(taskbar);
    return failed ? 1 : 0;
}
