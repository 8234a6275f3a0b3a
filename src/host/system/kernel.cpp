// host/system: last error, kernel handles, named mutexes, read-only file snapshots, the
// module path and the dispatch of device requests to the NDIS driver.
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/system/host_mutexes.h"
#include "host/system/kernel_objects.h"

namespace host::system {
namespace {

DWORD g_last_error = 0;
// Handle values start at 0x1000 and only grow. The reset hook below leaves this counter alone, so
// a handle kept from before a reset never matches an object opened after it.
uintptr_t g_next_handle = 0x1000;
// Null keeps mutex names inside this process. CreateMutexW consults it only for a name's first
// live object, and MutexObject's destructor consults it again when that object dies.
MutexNamespace* g_mutex_namespace = nullptr;

// Maps each open handle value to the object it owns; a mutex entry holds one shared reference to
// its MutexObject.
std::map<uintptr_t, KernelObject>& Handles() {
    static std::map<uintptr_t, KernelObject> handles;
    return handles;
}

// Every named mutex that still has an open handle, by its exact (case-sensitive) name.
std::map<std::u16string, std::weak_ptr<MutexObject>>& NamedMutexes() {
    // The weak references do not keep a mutex alive. The object dies with the last handle's shared
    // reference, and its entry is then erased by CloseHandle or refilled by the next CreateMutexW
    // of the name.
    static std::map<std::u16string, std::weak_ptr<MutexObject>> mutexes;
    return mutexes;
}

// Every successful open goes through here, so each CountAcquired is matched by the CountReleased
// in CloseHandle.
HANDLE OpenHandle(KernelObject object) {
    const uintptr_t value = NextHandleValue();
    Handles().emplace(value, std::move(object));
    CountAcquired(ResourceKind::Handle);
    return reinterpret_cast<HANDLE>(value);
}

// Folds only ASCII a-z, so "uio1:" equals "UIO1:", while any other unit must match exactly.
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = char16_t(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

// Runs during static initialisation. Clearing Handles first destroys the mutex objects, and their
// destructors give claimed names back. By the time NamedMutexes is cleared, it holds only expired
// entries.
const bool g_registered = [] {
    RegisterResetHook([] {
        Handles().clear();
        NamedMutexes().clear();
        g_last_error = 0;
    });
    return true;
}();

}  // namespace

void SetError(DWORD code) { g_last_error = code; }

void AttachMutexNamespace(MutexNamespace* space) { g_mutex_namespace = space; }

// Runs when the last handle to the object is closed. A name that another process already held was
// never claimed, so it is not released here.
MutexObject::~MutexObject() {
    if (claimed && g_mutex_namespace) g_mutex_namespace->Release(name);
}

// Stops at the terminator or after limit units, whichever comes first.
std::u16string_view BoundedText(const WCHAR* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return {text, n};
}

// Yields 0x1000, 0x1004, 0x1008 and so on, one value per call.
uintptr_t NextHandleValue() {
    const uintptr_t value = g_next_handle;
    g_next_handle += 4;
    return value;
}

// The pointer stays valid until this entry is erased, because map nodes never move.
KernelObject* LookUpHandle(HANDLE handle) {
    auto it = Handles().find(reinterpret_cast<uintptr_t>(handle));
    return it == Handles().end() ? nullptr : &it->second;
}

}  // namespace host::system

using host::system::KernelObject;
using host::system::LookUpHandle;
using host::system::SetError;

DWORD GetLastError() { return host::system::g_last_error; }

void SetLastError(DWORD dwErrCode) { SetError(dwErrCode); }

// The name is copied before the erase, since the erase may destroy the MutexObject. Afterwards the
// weak entry has expired only if this was the name's last handle; otherwise the entry stays for
// the remaining handles.
BOOL CloseHandle(HANDLE hObject) {
    auto& handles = host::system::Handles();
    auto it = handles.find(reinterpret_cast<uintptr_t>(hObject));
    if (it == handles.end()) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::u16string mutex_name;
    if (it->second.kind == KernelObject::Kind::Mutex) mutex_name = it->second.mutex->name;
    handles.erase(it);
    host::CountReleased(host::ResourceKind::Handle);
    if (!mutex_name.empty()) {
        // The object dies with its last handle; a later create of the name starts afresh.
        auto& named = host::system::NamedMutexes();
        auto found = named.find(mutex_name);
        if (found != named.end() && found->second.expired()) named.erase(found);
    }
    return TRUE;
}

// The security attributes and initial-owner flag are ignored. Each unnamed create makes a new
// object. For a named create, operator[] inserts an empty weak entry for a new name, and lock()
// returns the live object when the name is already open, giving a second handle to it.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR lpName) {
    KernelObject object{KernelObject::Kind::Mutex, nullptr, {}};
    DWORD error = 0;
    const std::u16string_view name = lpName ? host::system::BoundedText(lpName) : u"";
    if (name.size() > MAX_PATH) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name.empty()) {
        object.mutex = std::make_shared<host::system::MutexObject>();
    } else {
        auto& named = host::system::NamedMutexes();
        auto& slot = named[std::u16string(name)];
        object.mutex = slot.lock();
        if (object.mutex) {
            error = ERROR_ALREADY_EXISTS;
        } else {
            object.mutex = std::make_shared<host::system::MutexObject>();
            object.mutex->name = std::u16string(name);
            slot = object.mutex;
            // Another process may hold the name: this process's object then opens it.
            if (host::system::g_mutex_namespace) {
                // When the claim fails, a handle is still returned with ERROR_ALREADY_EXISTS, and
                // claimed stays false, so nothing is released later.
                if (host::system::g_mutex_namespace->Claim(name))
                    object.mutex->claimed = true;
                else
                    error = ERROR_ALREADY_EXISTS;
            }
        }
    }
    HANDLE handle = host::system::OpenHandle(std::move(object));
    // Set even on success, so a fresh create leaves the last error at 0 rather than some earlier
    // value.
    SetError(error);
    return handle;
}

// Only checks that the handle names a mutex. No owner or count is kept, so any open mutex handle
// succeeds.
BOOL ReleaseMutex(HANDLE hMutex) {
    KernelObject* object = LookUpHandle(hMutex);
    if (!object || object->kind != KernelObject::Kind::Mutex) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The path fits only with room for the terminator. For a 10-unit path, nSize 11 copies all 10
// units plus the terminator and returns 10. nSize 10 copies 9 units plus the terminator and
// returns 10 with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE, LPWSTR lpFilename, DWORD nSize) {
    if (!lpFilename && nSize != 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string path = host::CurrentDevice().ModulePath();
    if (path.size() < nSize) {
        std::memcpy(lpFilename, path.data(), path.size() * sizeof(WCHAR));
        lpFilename[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    // Too long: cut to nSize units including the terminator, report the whole buffer used.
    if (nSize > 0) {
        std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
        lpFilename[nSize - 1] = 0;
    }
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

// The disposition is checked before the name, so "UIO1:" also needs OPEN_EXISTING, but it ignores
// the access flags. Other files are copied whole at open. An open without GENERIC_READ succeeds,
// but its reads fail.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    if (!lpFileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string_view name = host::system::BoundedText(lpFileName);
    if (dwCreationDisposition != OPEN_EXISTING) {
        // Nothing on this device is ever created or truncated.
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    host::Device& device = host::CurrentDevice();
    if (host::system::EqualsAsciiNoCase(name, u"UIO1:")) {
        if (!device.HasNdisDriver()) {
            SetError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return host::system::OpenHandle({KernelObject::Kind::NdisDriver, nullptr, {}});
    }
    if (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto content = device.ReadWholeFile(name);
    if (!content) {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    KernelObject object{KernelObject::Kind::File, nullptr, {}};
    object.file.data = std::move(*content);
    object.file.readable = (dwDesiredAccess & GENERIC_READ) != 0;
    return host::system::OpenHandle(std::move(object));
}

// The byte count is zeroed first, so every failure reports 0 bytes read.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    KernelObject* object = LookUpHandle(hFile);
    if (!object || object->kind == KernelObject::Kind::Mutex) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind != KernelObject::Kind::File) {
        SetError(ERROR_NOT_SUPPORTED);  // the driver moves no data through reads here
        return FALSE;
    }
    if (!lpNumberOfBytesRead || (!lpBuffer && nNumberOfBytesToRead != 0)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::system::FileObject& file = object->file;
    if (!file.readable) {
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Example: a 10-byte file at position 8, asked for 5, gives left 2 and n 2, moving position to
    // 10. The next read succeeds with 0 bytes.
    const std::size_t left = file.data.size() - file.position;
    const std::size_t n = nNumberOfBytesToRead < left ? nNumberOfBytesToRead : left;
    if (n > 0) std::memcpy(lpBuffer, file.data.data() + file.position, n);
    file.position += n;
    *lpNumberOfBytesRead = static_cast<DWORD>(n);
    return TRUE;
}

// Only "UIO1:" handles reach the driver; every other open handle gets ERROR_NOT_SUPPORTED.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED) {
    KernelObject* object = LookUpHandle(hDevice);
    if (!object) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind != KernelObject::Kind::NdisDriver) {
        SetError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return host::system::NdisDeviceIoControl(dwIoControlCode, lpInBuffer, nInBufferSize,
                                             lpOutBuffer, nOutBufferSize, lpBytesReturned);
}
