// host/system: local heap blocks, the tick and idle counters, memory and store status and
// the screen metrics, read from the device.
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/core/device.h"
#include "host/core/resources.h"
#include "host/core/screen.h"
#include "host/system/kernel_objects.h"

namespace host::system {
namespace {

// A handset process lives in a 32 MiB address-space slot; no block can be larger, and the
// status reports the slot as the process's virtual memory.
constexpr std::size_t kProcessSlotBytes = 32u * 1024u * 1024u;

// Live blocks with their sizes: LocalFree checks against it, so a stray or repeated free
// fails cleanly instead of corrupting the heap.
std::map<void*, std::size_t>& Blocks() {
    static std::map<void*, std::size_t> blocks;
    return blocks;
}
std::size_t g_block_bytes = 0;

// The store record holds 32-bit counts; larger stores show as 4 GiB less one byte.
DWORD Clamp32(uint64_t bytes) { return bytes > 0xFFFFFFFFu ? DWORD(0xFFFFFFFFu) : DWORD(bytes); }

const bool g_registered = [] {
    RegisterResetHook([] {
        // Blocks still live at a reset belong to a finished test; give them back.
        for (auto& [block, size] : Blocks()) std::free(block);
        Blocks().clear();
        g_block_bytes = 0;
    });
    return true;
}();

}  // namespace
}  // namespace host::system

using host::system::SetError;

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if (uFlags & ~UINT(LMEM_ZEROINIT)) {  // only fixed blocks exist here
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (uBytes > host::system::kProcessSlotBytes || host::ShouldFailAllocation()) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const std::size_t size = uBytes == 0 ? 1 : uBytes;  // a zero-byte block is still a block
    void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
    if (!block) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::system::Blocks()[block] = uBytes;
    host::system::g_block_bytes += uBytes;
    host::CountAcquired(host::ResourceKind::Memory);
    return block;
}

HLOCAL LocalFree(HLOCAL hMem) {
    if (!hMem) return nullptr;
    auto& blocks = host::system::Blocks();
    auto it = blocks.find(hMem);
    if (it == blocks.end()) {
        SetError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    host::system::g_block_bytes -= it->second;
    blocks.erase(it);
    std::free(hMem);
    host::CountReleased(host::ResourceKind::Memory);
    return nullptr;
}

DWORD GetTickCount() { return host::CurrentDevice().TickCount(); }

DWORD GetIdleTime() { return host::CurrentDevice().IdleTime(); }

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    if (!lpBuffer) return;
    std::memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    // The handset has no page file: both page-file figures stay 0.
    lpBuffer->dwTotalVirtual = host::system::kProcessSlotBytes;
    const std::size_t used = host::system::g_block_bytes;
    lpBuffer->dwAvailVirtual =
        used < host::system::kProcessSlotBytes ? host::system::kProcessSlotBytes - used : 0;
    const host::MemoryStatus memory = host::CurrentDevice().Memory();
    lpBuffer->dwMemoryLoad = memory.load_percent > 100 ? 100 : memory.load_percent;
    // The memory sizes are SIZE_T, as wide as the host's memory.
    lpBuffer->dwTotalPhys = static_cast<SIZE_T>(memory.total_phys);
    lpBuffer->dwAvailPhys = static_cast<SIZE_T>(memory.avail_phys);
}

BOOL GetStoreInformation(LPSTORE_INFORMATION lpsi) {
    if (!lpsi) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const host::StoreStatus store = host::CurrentDevice().Storage();
    lpsi->dwStoreSize = host::system::Clamp32(store.total);
    lpsi->dwFreeSize = host::system::Clamp32(store.free);
    return TRUE;
}

// The device has one store: every directory is on it, and a null name is the store
// itself, as on the handset. The figures are 64-bit, never cut.
BOOL GetDiskFreeSpaceExW(LPCWSTR, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    const host::StoreStatus store = host::CurrentDevice().Storage();
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = store.free;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = store.total;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = store.free;
    return TRUE;
}

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXSCREEN: return host::ScreenMetrics().width;
        case SM_CYSCREEN: return host::ScreenMetrics().height;
        case SM_CXSMICON:
        case SM_CYSMICON: return host::SmallIconSide();
        default: return 0;
    }
}
