// host/devices/live_linux: physical memory from /proc/meminfo, and the store that holds
// the user's home folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::live {

struct MemoryFigures {
    uint32_t load_percent = 0;  // share of physical memory in use, 0 to 100
    uint64_t total_bytes = 0;
    uint64_t available_bytes = 0;  // never above total_bytes
};

// MemTotal and MemAvailable (MemFree on kernels without it); nothing when MemTotal is
// missing, zero or garbled, or neither of the others can be read.
std::optional<MemoryFigures> ParseMeminfo(std::string_view text);
// Whether the head of /proc/meminfo read so far holds whole MemTotal and MemAvailable
// lines (they come first): ParseMeminfo answers the same for it as for the whole file.
bool MeminfoFiguresRead(std::string_view head);

struct StorageFigures {
    uint64_t total_bytes = 0;
    uint64_t free_bytes = 0;       // free blocks, including those kept for root
    uint64_t available_bytes = 0;  // free blocks the user may fill
};

// statvfs of `path`; nothing when it cannot be examined (`error` receives why). Products
// saturate at 2^64-1.
std::optional<StorageFigures> StorageOf(const std::string& path, int* error = nullptr);

// The user's home folder: $HOME when it is an absolute path, else the password database's.
std::string HomeFolder();

}  // namespace host::live
