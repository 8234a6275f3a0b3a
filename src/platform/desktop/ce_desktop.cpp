// platform/desktop: the handset-only calls, built from desktop Windows services so that the
// program runs on a Windows PC (and under Wine). Never built for the handset, which has them.
// This file implements platform calls: a figures hook (PLATFORM_FIGURES_HOOK, see
// platform.h) leaves their names alone here.
#define PLATFORM_IMPLEMENTATION
#include "platform/platform.h"

#if defined(_WIN32) && !defined(_WIN32_WCE)

// Idle milliseconds of one processor: the system reports the idle time of all of them
// together, in 100-nanosecond units.
extern "C" DWORD WINAPI GetIdleTime(void) {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return 0;
    ULARGE_INTEGER units;
    units.LowPart = idle.dwLowDateTime;
    units.HighPart = idle.dwHighDateTime;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    ULONGLONG processors = system.dwNumberOfProcessors == 0 ? 1 : system.dwNumberOfProcessors;
    // Wraps like the tick count.
    return (DWORD)(units.QuadPart / 10000 / processors);
}

// A byte count in the handset's 32-bit field; a larger disk reads as full scale rather
// than as its remainder modulo 4 GiB.
static DWORD SaturatedDword(ULONGLONG value) {
    return value > 0xFFFFFFFFULL ? 0xFFFFFFFFUL : (DWORD)value;
}

// The store is the disk that holds the executable, as the handset's store holds its
// programs.
extern "C" BOOL WINAPI GetStoreInformation(LPSTORE_INFORMATION lpsi) {
    if (lpsi == NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WCHAR folder[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, folder, MAX_PATH);
    LPCWSTR where = NULL;
    if (length > 0 && length < MAX_PATH) {
        while (length > 0 && folder[length - 1] != L'\\' && folder[length - 1] != L'/') --length;
        folder[length] = 0;
        if (length > 0) where = folder;
    }
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExW(where, &freeToCaller, &total, &totalFree)) return FALSE;
    lpsi->dwStoreSize = SaturatedDword(total.QuadPart);
    lpsi->dwFreeSize = SaturatedDword(freeToCaller.QuadPart);
    return TRUE;
}

// Opens `subKey` under `root` (the root itself when there is none).
static LONG OpenKey(HKEY root, LPCWSTR subKey, REGSAM access, HKEY* key) {
    return RegOpenKeyExW(root, subKey != NULL ? subKey : L"", 0, access, key);
}

// A registry value as the handset's notifications carry it: present or not, and its
// first four bytes.
struct WatchedValue {
    BOOL present;
    DWORD size;
    BYTE bytes[4];
};

static void ReadWatchedValue(HKEY key, LPCWSTR name, WatchedValue* value) {
    value->present = FALSE;
    value->size = 0;
    for (int i = 0; i < 4; ++i) value->bytes[i] = 0;
    BYTE data[64];
    DWORD size = sizeof(data);
    DWORD type = 0;
    LONG status = RegQueryValueExW(key, name, NULL, &type, data, &size);
    if (status == ERROR_MORE_DATA) {
        // Only a 32-bit value is ever watched; a longer one counts as present, as zeros.
        value->present = TRUE;
        value->size = 4;
    } else if (status == ERROR_SUCCESS) {
        value->present = TRUE;
        value->size = size > 4 ? 4 : size;
        for (DWORD i = 0; i < value->size; ++i) value->bytes[i] = data[i];
    }
}

static BOOL SameValue(const WatchedValue& a, const WatchedValue& b) {
    if (a.present != b.present || a.size != b.size) return FALSE;
    for (DWORD i = 0; i < a.size; ++i)
        if (a.bytes[i] != b.bytes[i]) return FALSE;
    return TRUE;
}

extern "C" HRESULT WINAPI RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                                           DWORD* pdwData) {
    if (hKey == NULL || pdwData == NULL) return E_INVALIDARG;
    HKEY key = NULL;
    LONG status = OpenKey(hKey, pszSubKey, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    status = RegQueryValueExW(key, pszValueName, NULL, &type, (BYTE*)&value, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (type != REG_DWORD || size != sizeof(value)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *pdwData = value;
    return S_OK;
}

// Registry notifications. The system signals an event when anything in a watched key
// changes; a watcher thread turns that into a message to a hidden window of the thread
// that registered, and that window's procedure re-arms the watch, reads the value and
// calls back when it differs from the last one seen. So every callback runs on the
// program's own thread, inside its message loop, as on the handset.
namespace {

enum { MaxNotifications = 16, NameUnits = 256, NotifyMessage = WM_APP + 0x3A1 };

struct Notification {
    BOOL used;
    // Counts the uses of the slot, so that a message for a closed notification is dropped.
    DWORD generation;
    HKEY key;
    HANDLE changed;
    HANDLE stop;
    HANDLE watcher;
    HWND window;
    WCHAR name[NameUnits];
    REGISTRYNOTIFYCALLBACK callback;
    DWORD userData;
    WatchedValue last;
};

Notification notifications[MaxNotifications];
HWND notifyWindow = NULL;
const WCHAR kNotifyWindowClass[] = L"VantlowRegistryNotify";

HREGNOTIFY HandleOf(int index) {
    ULONG_PTR value = ((ULONG_PTR)(notifications[index].generation & 0xFFFFFF) << 8) |
                      (ULONG_PTR)(index + 1);
    return (HREGNOTIFY)value;
}

int IndexOf(HREGNOTIFY handle) {
    ULONG_PTR value = (ULONG_PTR)handle;
    int index = (int)(value & 0xFF) - 1;
    if (index < 0 || index >= MaxNotifications || !notifications[index].used) return -1;
    if (((value >> 8) & 0xFFFFFF) != (notifications[index].generation & 0xFFFFFF)) return -1;
    return index;
}

LONG Arm(Notification& n) {
    return RegNotifyChangeKeyValue(n.key, FALSE, REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME,
                                   n.changed, TRUE);
}

DWORD WINAPI WatchKey(LPVOID parameter) {
    int index = (int)(ULONG_PTR)parameter;
    Notification& n = notifications[index];
    HANDLE events[2] = {n.stop, n.changed};
    DWORD generation = n.generation;
    HWND window = n.window;
    for (;;) {
        DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 + 1) return 0;
        PostMessageW(window, NotifyMessage, (WPARAM)index, (LPARAM)generation);
    }
}

void Deliver(int index, DWORD generation) {
    if (index < 0 || index >= MaxNotifications) return;
    Notification& n = notifications[index];
    if (!n.used || n.generation != generation) return;
    // Re-armed before the value is read: a change after the read signals again.
    Arm(n);
    WatchedValue now;
    ReadWatchedValue(n.key, n.name, &now);
    if (SameValue(now, n.last)) return;
    n.last = now;
    BYTE data[4];
    for (int i = 0; i < 4; ++i) data[i] = now.bytes[i];
    // The callback may close this notification: nothing of the slot is used after it.
    REGISTRYNOTIFYCALLBACK callback = n.callback;
    DWORD userData = n.userData;
    if (now.present)
        callback(HandleOf(index), userData, data, now.size);
    else
        callback(HandleOf(index), userData, NULL, 0);
}

LRESULT CALLBACK NotifyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == NotifyMessage) {
        Deliver((int)wParam, (DWORD)lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

BOOL EnsureNotifyWindow() {
    if (notifyWindow != NULL) return TRUE;
    WNDCLASSW windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.lpfnWndProc = NotifyWindowProc;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.lpszClassName = kNotifyWindowClass;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // A message-only window: never in the window tree, never on the screen.
    notifyWindow = CreateWindowExW(0, kNotifyWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                   windowClass.hInstance, NULL);
    return notifyWindow != NULL;
}

void Release(Notification& n) {
    if (n.watcher != NULL) {
        SetEvent(n.stop);
        WaitForSingleObject(n.watcher, INFINITE);
        CloseHandle(n.watcher);
    }
    if (n.changed != NULL) CloseHandle(n.changed);
    if (n.stop != NULL) CloseHandle(n.stop);
    if (n.key != NULL) RegCloseKey(n.key);
    n.watcher = NULL;
    n.changed = NULL;
    n.stop = NULL;
    n.key = NULL;
    n.used = FALSE;
    ++n.generation;
}

BOOL AnyInUse() {
    for (int i = 0; i < MaxNotifications; ++i)
        if (notifications[i].used) return TRUE;
    return FALSE;
}

}  // namespace

extern "C" HRESULT WINAPI RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey,
                                                 LPCWSTR pszValueName,
                                                 REGISTRYNOTIFYCALLBACK pfnCallback,
                                                 DWORD dwUserData,
                                                 NOTIFICATIONCONDITION* pCondition,
                                                 HREGNOTIFY* phNotify) {
    if (phNotify != NULL) *phNotify = NULL;
    if (hKey == NULL || pfnCallback == NULL || phNotify == NULL) return E_INVALIDARG;
    // Only "any change" is offered here; the program asks for nothing else.
    if (pCondition != NULL && pCondition->ctComparisonType != REG_CT_ANYCHANGE) return E_NOTIMPL;
    LPCWSTR name = pszValueName != NULL ? pszValueName : L"";
    if (lstrlenW(name) >= NameUnits) return E_INVALIDARG;

    int index = -1;
    for (int i = 0; i < MaxNotifications && index < 0; ++i)
        if (!notifications[i].used) index = i;
    if (index < 0) return E_OUTOFMEMORY;
    if (!EnsureNotifyWindow()) return HRESULT_FROM_WIN32(GetLastError());

    Notification& n = notifications[index];
    LONG status = OpenKey(hKey, pszSubKey, KEY_NOTIFY | KEY_QUERY_VALUE, &n.key);
    if (status != ERROR_SUCCESS) {
        n.key = NULL;
        if (!AnyInUse() && notifyWindow != NULL) {
            DestroyWindow(notifyWindow);
            notifyWindow = NULL;
        }
        return HRESULT_FROM_WIN32(status);
    }
    n.used = TRUE;
    n.window = notifyWindow;
    lstrcpynW(n.name, name, NameUnits);
    n.callback = pfnCallback;
    n.userData = dwUserData;
    n.changed = CreateEventW(NULL, FALSE, FALSE, NULL);
    n.stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    // Armed before the value is first read and before this call returns: no change in
    // between is lost.
    status = (n.changed != NULL && n.stop != NULL) ? Arm(n) : (LONG)GetLastError();
    if (status == ERROR_SUCCESS) {
        ReadWatchedValue(n.key, n.name, &n.last);
        n.watcher = CreateThread(NULL, 0, WatchKey, (LPVOID)(ULONG_PTR)index, 0, NULL);
        if (n.watcher == NULL) status = (LONG)GetLastError();
    }
    if (status != ERROR_SUCCESS) {
        Release(n);
        if (!AnyInUse() && notifyWindow != NULL) {
            DestroyWindow(notifyWindow);
            notifyWindow = NULL;
        }
        return HRESULT_FROM_WIN32(status);
    }
    *phNotify = HandleOf(index);
    return S_OK;
}

extern "C" HRESULT WINAPI RegistryCloseNotification(HREGNOTIFY hNotify) {
    int index = IndexOf(hNotify);
    if (index < 0) return E_INVALIDARG;
    Release(notifications[index]);
    if (!AnyInUse() && notifyWindow != NULL) {
        DestroyWindow(notifyWindow);
        notifyWindow = NULL;
    }
    return S_OK;
}

#endif  // _WIN32 && !_WIN32_WCE
