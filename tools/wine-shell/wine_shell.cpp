// wine-shell: plays the handset's shell for the program under Wine. It puts up the
// taskbar window, scripts the device's figures through shared memory, starts the
// program beside it and runs a script of vantlow-emu's commands against it, printing
// what vantlow-emu prints: message boxes, hang-ups, window lists, and screen snapshots
// (as PPM, with the rectangles of the program's visible windows beside them).
//
//   wine-shell --exe PATH --script FILE [--taskbar hhtaskbar|tray|none] [--tap-dir DIR]
//              [--real]
//
// The program's clock is the script's: "wait" moves it on and delivers each tick of the
// program's timers at its moment, in order, and waits until the program has handled it.
// A tap is a real click: the shell writes DIR/tap-request ("X Y") and waits for
// DIR/tap-done, which the test's runner writes after clicking with the X server's own
// tools; without --tap-dir the click is sent with SendInput. With --real the program is
// the plain Vantlow.exe, which measures the machine itself: "wait" then only lets real
// time pass.
//
// Exit status: 0 when the script ran; 1 when something of it failed; 2 for bad
// arguments; 3 when the program could not be started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "scripted/scripted_state.h"

namespace {

ScriptedState* state = nullptr;
// Registry changes reach the program through its own notification thread: they are
// given time to arrive before the next tick.
bool registryChanged = false;
HWND taskbar = nullptr;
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

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0,
                                   nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, nullptr,
                        nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size);
    return out;
}

// As vantlow-emu quotes: \n, \" and \\ escaped.
std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (char c : Utf8(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\r') continue;
        else out += c;
    }
    return out + "\"";
}

// Splits a script line into words; double quotes group, \" and \\ inside them.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

ULONGLONG Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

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
    return title == L"Vantlow" || title == L"Vantlow_RAS" || title == L"Vantlow_NDIS";
}

// A message box of the program: a visible dialog of its process that is no meter.
HWND FindBox() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            if (!IsWindowVisible(window) || !IsProgramWindow(window)) return TRUE;
            if (ClassOf(window) != L"#32770" || IsMeterTitle(TitleOf(window))) return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring BoxText(HWND box) {
    // The text is the box's static control (id 0xFFFF).
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text) return TitleOf(text);
    return std::wstring();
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
        for (LONG i = 0; i < state->hangUpCount && i < ScriptedHangUps; ++i)
            std::printf("hangup %s\n", Quoted(state->hangUps[i]).c_str());
        state->hangUpCount = 0;
        std::fflush(stdout);
        end = GetTickCount64() + 200;
    }
}

void ReportHangUps() {
    for (LONG i = 0; i < state->hangUpCount && i < ScriptedHangUps; ++i)
        std::printf("hangup %s\n", Quoted(state->hangUps[i]).c_str());
    state->hangUpCount = 0;
}

void Tap(int x, int y) {
    Flush();
    if (getenv("WINE_SHELL_DEBUG")) {
        POINT p = {x, y};
        HWND at = WindowFromPoint(p);
        std::fprintf(stderr, "tap %d,%d: window %p %s\n", x, y, (void*)at, Utf8(TitleOf(at)).c_str());
    }
    if (!tapDir.empty()) {
        std::wstring request = tapDir + L"/tap-request";
        std::wstring done = tapDir + L"/tap-done";
        DeleteFileW(done.c_str());
        FILE* file = _wfopen((request + L".part").c_str(), L"wb");
        if (file) {
            std::fprintf(file, "%d %d\n", x, y);
            std::fclose(file);
            MoveFileExW((request + L".part").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        ULONGLONG end = GetTickCount64() + 10000;
        while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount64() > end) {
                std::fprintf(stderr, "wine-shell: nobody clicked at %d,%d\n", x, y);
                failed = true;
                break;
            }
            Pause(10);
        }
        DeleteFileW(done.c_str());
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

struct WindowLine {
    HWND window;
};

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
    Pause(150);
}

void PrintWindows() {
    Flush();
    for (HWND window : ShownWindows()) {
        RECT r = {};
        GetWindowRect(window, &r);
        std::wstring cls = ClassOf(window);
        if (cls == L"#32770") cls = L"Dialog";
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

HKEY Root(const std::string& path, std::wstring& key) {
    size_t slash = path.find('\\');
    std::string root = path.substr(0, slash);
    key = slash == std::string::npos ? L"" : Wide(path.substr(slash + 1));
    return root == "HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void SetRegistry(const std::string& path, const std::string& name, DWORD value) {
    std::wstring key;
    HKEY root = Root(path, key);
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(handle, Wide(name).c_str(), 0, REG_DWORD, (const BYTE*)&value,
                       sizeof(value));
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring scriptPath, taskbarKind = L"hhtaskbar";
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
    if (exePath.empty() || scriptPath.empty()) {
        std::fprintf(stderr, "usage: wine-shell --exe PATH --script FILE [--taskbar KIND] "
                             "[--tap-dir DIR] [--real]\n");
        return 2;
    }

    std::vector<std::string> lines;
    FILE* file = _wfopen(scriptPath.c_str(), L"rb");
    if (!file) {
        std::fprintf(stderr, "wine-shell: cannot read the script\n");
        return 2;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(ScriptedState), SCRIPTED_STATE_NAME);
    state = static_cast<ScriptedState*>(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ScriptedState)));
    if (!state) return 3;
    // The virtual handset's defaults.
    state->memoryTotal = 128ull << 20;
    state->memoryLoad = 50;
    state->memoryAvail = state->memoryTotal / 2;
    state->storeTotal = 64ull << 20;
    state->storeFree = 32ull << 20;
    state->ndisDriver = 1;
    SetRegistry("HKLM\\System\\State\\Connections\\Modem", "Count", 0);
    SetRegistry("HKLM\\System\\State\\Connections\\Cellular", "Count", 0);
    SetRegistry("HKLM\\System\\State\\Connections\\Network", "Count", 0);
    SetRegistry("HKCU\\Software\\Sharp\\ShPhoneLib", "RFStrength", 0);

    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    if (taskbarKind != L"none") {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = TaskbarProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = taskbarKind == L"tray" ? L"Tray" : L"HHTaskBar";
        RegisterClassW(&windowClass);
        int barHeight = (width < height ? width : height) < 480 ? 26 : 52;
        // The meters may be its children: they paint themselves.
        taskbar = CreateWindowExW(WS_EX_NOACTIVATE, windowClass.lpszClassName, L"",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                  width, barHeight, nullptr, nullptr, windowClass.hInstance,
                                  nullptr);
        UpdateWindow(taskbar);
    }

    // Lines before "start" set up the device; without one the program starts first.
    size_t firstRun = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> w = Words(lines[i]);
        if (!w.empty() && w[0] == "start") firstRun = i + 1;
    }

    bool started = false;
    bool ended = false;
    int code = -1;
    for (size_t i = 0; i <= lines.size() && !ended; ++i) {
        if (i == firstRun && !started) {
            started = true;
            Pause(100);
            if (!StartProgram()) {
                std::fprintf(stderr, "wine-shell: cannot start the program\n");
                return 3;
            }
            // The program is ready when its message loop waits; it may instead end at
            // once (a box and out).
            WaitForInputIdle(programs[0], 20000);
            ULONGLONG end = GetTickCount64() + 20000;
            auto ready = [] {
                if (!realProgram) return state->timers[0].used != 0;
                for (HWND window : ShownWindows())
                    if (ClassOf(window) == L"#32770" && TitleOf(window) == L"Vantlow") return true;
                return false;
            };
            while (!ready() && GetTickCount64() < end &&
                   WaitForSingleObject(programs[0], 0) == WAIT_TIMEOUT) {
                AnswerBoxes(0);
                Pause(10);
            }
            if (!ready()) {
                AnswerBoxes(1000);
                code = WaitForPrograms(10000);
                ended = true;
                break;
            }
            Pause(100);
        }
        if (i == lines.size()) break;
        std::vector<std::string> w = Words(lines[i]);
        if (w.empty() || w[0] == "start") continue;
        const int lineNumber = (int)i + 1;
        const std::string& op = w[0];
        if (started && WaitForSingleObject(programs[0], 0) != WAIT_TIMEOUT) break;
        if (op == "wait" && w.size() == 2) {
            if (!started) {
                Fail(lineNumber, "wait before start is not played here");
                continue;
            }
            if (realProgram)
                Pause((DWORD)Number(w[1]));
            else
                Wait(Number(w[1]));
            ReportHangUps();
        } else if (op == "cpu" && w.size() == 2) {
            // Idle time so far at the moment of the change, then the new share.
            ULONGLONG since = state->now >= state->cpuSince ? state->now - state->cpuSince : 0;
            state->idleHundredthsAtSince += since * (100 - state->cpuPercent);
            state->cpuSince = (DWORD)state->now;
            state->cpuPercent = (DWORD)Number(w[1]);
        } else if (op == "memory" && (w.size() == 2 || w.size() == 4)) {
            state->memoryLoad = (DWORD)Number(w[1]);
            if (w.size() == 4) {
                state->memoryAvail = Number(w[2]);
                state->memoryTotal = Number(w[3]);
            } else {
                ULONGLONG total = state->memoryTotal, share = 100 - state->memoryLoad;
                state->memoryAvail = total / 100 * share + total % 100 * share / 100;
            }
        } else if (op == "storage" && w.size() == 3) {
            state->storeFree = Number(w[1]);
            state->storeTotal = Number(w[2]);
        } else if (op == "registry" && w.size() == 4) {
            SetRegistry(w[1], w[2], (DWORD)Number(w[3]));
            registryChanged = started;
        } else if (op == "registry-delete" && (w.size() == 2 || w.size() == 3)) {
            std::wstring key;
            HKEY root = Root(w[1], key);
            if (w.size() == 3) {
                HKEY handle = nullptr;
                if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS) {
                    RegDeleteValueW(handle, Wide(w[2]).c_str());
                    RegCloseKey(handle);
                }
            } else {
                RegDeleteKeyW(root, key.c_str());
            }
            registryChanged = started;
        } else if (op == "ras" && w.size() >= 3) {
            std::wstring name = Wide(w[2]);
            ScriptedRas* ras = FindRas(name);
            if (w[1] == "connect" && !ras) {
                static DWORD nextId = 1;
                for (auto& slot : state->ras) {
                    if (slot.used) continue;
                    ZeroMemory(&slot, sizeof(slot));
                    lstrcpynW(slot.name, name.c_str(), ScriptedNameUnits);
                    slot.id = nextId++;
                    slot.used = 1;
                    break;
                }
            } else if (w[1] == "disconnect" && ras) {
                ras->used = 0;
            } else if ((w[1] == "send" || w[1] == "receive") && ras && w.size() == 4) {
                DWORD& counter = w[1] == "send" ? ras->bytesSent : ras->bytesReceived;
                counter += (DWORD)Number(w[3]);
            } else {
                Fail(lineNumber, "bad ras line");
            }
        } else if (op == "nic" && w.size() >= 3) {
            if (w[1] == "driver") {
                state->ndisDriver = w[2] == "present";
                continue;
            }
            std::wstring name = Wide(w[2]);
            ScriptedNic* nic = FindNic(name);
            if (w[1] == "add" && !nic && w.size() == 5) {
                for (auto& slot : state->nic) {
                    if (slot.used) continue;
                    ZeroMemory(&slot, sizeof(slot));
                    lstrcpynW(slot.name, name.c_str(), ScriptedNameUnits);
                    slot.medium = w[3] == "wireless" ? 1 : 0;
                    slot.connected = 1;
                    slot.linkSpeed = (DWORD)Number(w[4]);
                    slot.used = 1;
                    break;
                }
            } else if (w[1] == "send" && nic && w.size() == 4) {
                nic->packetsSent += Number(w[3]);
            } else if (w[1] == "receive" && nic && w.size() == 4) {
                nic->packetsReceived += Number(w[3]);
            } else if (w[1] == "media" && nic && w.size() == 4) {
                nic->connected = w[3] == "connected";
            } else if (w[1] == "remove" && nic) {
                nic->used = 0;
            } else {
                Fail(lineNumber, "bad nic line");
            }
        } else if (op == "answer" && w.size() == 2) {
            answers.push_back(w[1] == "ok");
        } else if (op == "tap" && w.size() == 3) {
            Tap((int)Number(w[1]), (int)Number(w[2]));
        } else if (op == "windows") {
            PrintWindows();
        } else if (op == "snapshot" && w.size() >= 2) {
            Snapshot(Wide(w[1]));
        } else if (op == "second-start") {
            if (!StartProgram()) {
                Fail(lineNumber, "cannot start a second copy");
                continue;
            }
            // The second copy shows its box and closes the first; nothing more runs.
            AnswerBoxes(3000);
            code = WaitForPrograms(10000);
            ended = true;
        } else {
            Fail(lineNumber, "not played here: " + lines[i]);
        }
    }
    if (!ended && !programs.empty()) {
        // The end of the script closes the program, as vantlow-emu does.
        HWND meter = nullptr;
        for (HWND window : ShownWindows())
            if (ClassOf(window) == L"#32770" && TitleOf(window) == L"Vantlow") meter = window;
        if (meter) PostMessageW(meter, WM_CLOSE, 0, 0);
        code = WaitForPrograms(10000);
    }
    ReportHangUps();
    std::printf("exit %d\n", code);
    std::fflush(stdout);
    for (HANDLE process : programs) CloseHandle(process);
    if (taskbar) DestroyWindow(taskbar);
    return failed ? 1 : 0;
}
