// wine: checks the desktop stand-in for the handset-only calls on a real Win32 (Wine).
// Prints one line per failed check and "desktop stand-in: ok" at the end; exit status 1
// when anything failed.
#define PLATFORM_IMPLEMENTATION
#include "platform/platform.h"

#include <cstdio>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

const wchar_t kKey[] = L"Software\\VantlowStandInTest";

struct Seen {
    int calls = 0;
    bool hadData = false;
    DWORD value = 0;
    UINT size = 0;
    DWORD thread = 0;
    HREGNOTIFY closeInside = nullptr;
};
Seen seen;

void Remember(HREGNOTIFY, DWORD userData, const PBYTE data, const UINT size) {
    ++seen.calls;
    seen.hadData = data != nullptr;
    seen.size = size;
    seen.value = 0;
    if (data != nullptr && size >= 4) CopyMemory(&seen.value, data, 4);
    seen.thread = GetCurrentThreadId();
    Check(userData == 77, "the callback gets the caller's data");
    if (seen.closeInside != nullptr) {
        Check(RegistryCloseNotification(seen.closeInside) == S_OK, "a callback may close its own notification");
        seen.closeInside = nullptr;
    }
}

void SetValue(HKEY key, DWORD value) {
    RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Handles the thread's messages for a while: notifications arrive through them.
void Pump(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(5);
    }
}

void Notifications() {
    HKEY key = nullptr;
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    HREGNOTIFY notify = nullptr;
    Check(RegistryNotifyCallback(HKEY_CURRENT_USER, kKey, L"Count", Remember, 77, nullptr, &notify) ==
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && notify == nullptr,
          "a key that does not exist cannot be watched");
    Check(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) == ERROR_SUCCESS,
          "the test key is created");
    SetValue(key, 1);

    DWORD value = 0;
    Check(RegistryGetDWORD(HKEY_CURRENT_USER, kKey, L"Count", &value) == S_OK && value == 1,
          "RegistryGetDWORD reads the value");
    Check(RegistryGetDWORD(HKEY_CURRENT_USER, kKey, L"Missing", &value) ==
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
          "RegistryGetDWORD of a missing value fails");
    Check(RegistryGetDWORD(HKEY_CURRENT_USER, kKey, L"Count", nullptr) == E_INVALIDARG,
          "RegistryGetDWORD refuses a null result pointer");

    Check(RegistryNotifyCallback(HKEY_CURRENT_USER, kKey, L"Count", Remember, 77, nullptr, &notify) == S_OK &&
              notify != nullptr,
          "a watch is set");
    // Changed at once, before this thread has handled any message: the watch was armed
    // before the call returned, so the change is not lost.
    SetValue(key, 2);
    Pump(500);
    Check(seen.calls == 1 && seen.hadData && seen.size == 4 && seen.value == 2, "the first change is reported");
    Check(seen.thread == GetCurrentThreadId(), "the callback runs on the thread that registered");

    // Another value of the key changes: no call. The same value written again: no call.
    RegSetValueExW(key, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    SetValue(key, 2);
    Pump(300);
    Check(seen.calls == 1, "no call when the watched value stays the same");

    RegDeleteValueW(key, L"Count");
    Pump(500);
    Check(seen.calls == 2 && !seen.hadData && seen.size == 0, "a deleted value is reported as no data");

    SetValue(key, 5);
    SetValue(key, 6);
    Pump(500);
    Check(seen.calls >= 3 && seen.value == 6, "the latest value is reported");

    seen.closeInside = notify;
    SetValue(key, 7);
    Pump(500);
    const int calls = seen.calls;
    SetValue(key, 8);
    Pump(300);
    Check(seen.calls == calls, "a closed notification calls no more");
    Check(RegistryCloseNotification(notify) == E_INVALIDARG, "a closed notification cannot be closed again");

    // Several watches at once, each closed.
    HREGNOTIFY many[4] = {};
    for (HREGNOTIFY& n : many)
        Check(RegistryNotifyCallback(HKEY_CURRENT_USER, kKey, L"Count", Remember, 77, nullptr, &n) == S_OK,
              "several watches on one value");
    const int before = seen.calls;
    SetValue(key, 9);
    Pump(500);
    Check(seen.calls == before + 4, "every watch is called");
    for (HREGNOTIFY n : many) Check(RegistryCloseNotification(n) == S_OK, "each watch closes");

    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

void Counters() {
    DWORD tick0 = GetTickCount(), idle0 = GetIdleTime();
    Sleep(300);
    DWORD tick1 = GetTickCount(), idle1 = GetIdleTime();
    // One processor's idle time cannot run ahead of the clock (a little slack for the
    // two counters' different steps).
    Check(idle1 - idle0 <= tick1 - tick0 + 20, "idle time moves no faster than the clock");
    STORE_INFORMATION store = {};
    Check(GetStoreInformation(&store) && store.dwStoreSize > 0 && store.dwFreeSize <= store.dwStoreSize,
          "the store has a size and no more free than that");
    Check(!GetStoreInformation(nullptr), "GetStoreInformation refuses a null pointer");
}

}  // namespace

int wmain() {
    Notifications();
    Counters();
    std::printf(failures == 0 ? "desktop stand-in: ok\n" : "desktop stand-in: %d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
