// host/system: internal to the system services: the last-error value, the one table of
// kernel handles (mutexes, file snapshots, the NDIS driver) and the handle numbering that
// registry notifications share, so that no two live objects ever carry the same value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace host::system {

void SetError(DWORD code);

// A fresh handle value: a non-zero multiple of 4 that was never handed out before in this
// process (not even across resets), so a stale handle can never name a newer object.
uintptr_t NextHandleValue();

// Zero-terminated text read through a caller's pointer. The bound keeps a caller that
// forgot the terminator from walking through all of memory; longer text is cut there.
std::u16string_view BoundedText(const WCHAR* text, std::size_t limit = 32768);

struct MutexObject {
    MutexObject() = default;
    MutexObject(const MutexObject&) = delete;
    MutexObject& operator=(const MutexObject&) = delete;
    ~MutexObject();  // gives a claimed name back to the mutex namespace
    std::u16string name;  // empty for an unnamed mutex
    bool claimed = false;  // the attached namespace gave this process the name
};

struct FileObject {
    std::vector<uint8_t> data;  // the content as it was when the file was opened
    std::size_t position = 0;
    bool readable = false;
};

struct KernelObject {
    enum class Kind { Mutex, File, NdisDriver } kind;
    std::shared_ptr<MutexObject> mutex;  // Kind::Mutex: shared by every handle of one name
    FileObject file;                     // Kind::File
};

// The live object behind a handle, or null for a value that is not (or no longer) open.
KernelObject* LookUpHandle(HANDLE handle);

// The NDIS user-mode I/O requests, served on an open "UIO1:" handle.
BOOL NdisDeviceIoControl(DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                         LPDWORD bytes_returned);

}  // namespace host::system
