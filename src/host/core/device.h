// host/core: the device interface. A device serves the machine behind the platform
// stand-in: clocks, memory, storage, screen, files, RAS connections, network bindings,
// message-box answers and what happens while the program waits for a message.
// The virtual handset (scripted, deterministic) and the live Linux machine are devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

struct MemoryStatus {
    uint32_t load_percent = 0;  // percentage of physical memory in use
    uint64_t total_phys = 0;    // bytes
    uint64_t avail_phys = 0;    // bytes
};

struct StoreStatus {
    uint64_t total = 0;  // bytes
    uint64_t free = 0;   // bytes
};

enum class BoxAnswer { Ok, Cancel };

// One RAS connection as the device sees it. `id` is stable for the connection's life
// and never 0; the platform hands it out as the connection handle.
struct RasConnectionInfo {
    uint64_t id = 0;
    std::u16string name;
    uint32_t bytes_sent = 0;
    uint32_t bytes_received = 0;
};

// One binding of the NDIS user-mode I/O driver, in binding-index order.
struct NicBindingInfo {
    std::u16string name;
    uint32_t physical_medium = 0;  // NdisPhysicalMedium value: 1 is wireless LAN
    bool connected = true;         // MediaState 0 when true, 1 when false
    uint32_t link_speed = 0;       // units of 100 bit/s
    uint64_t packets_sent = 0;
    uint64_t packets_received = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Milliseconds since the device started, never wrapping; timers run on this clock.
    virtual uint64_t Milliseconds() = 0;
    // GetTickCount and GetIdleTime: 32-bit wrapping milliseconds.
    virtual uint32_t TickCount() = 0;
    virtual uint32_t IdleTime() = 0;

    virtual MemoryStatus Memory() = 0;
    virtual StoreStatus Storage() = 0;
    virtual ScreenSize Screen() = 0;

    // Full path of the program's executable, in the device's own notation.
    virtual std::u16string ModulePath() = 0;
    // The whole content of a file, or nothing when it does not exist or cannot be read.
    virtual std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view path) = 0;

    // RAS connections in the order they were made.
    virtual std::vector<RasConnectionInfo> RasConnections() = 0;
    // Ends a connection; false when no connection has that id.
    virtual bool HangUpRasConnection(uint64_t id) = 0;

    // Whether the NDIS user-mode I/O driver ("UIO1:") can be opened.
    virtual bool HasNdisDriver() = 0;
    virtual std::vector<NicBindingInfo> NicBindings() = 0;

    // A modal message box: the device shows or records it and gives the user's answer.
    virtual BoxAnswer MessageBox(std::u16string_view caption, std::u16string_view text,
                                 unsigned type) = 0;

    // Called from the message loop when the program has nothing to handle.
    // `next_timer_in` is the time until the earliest timer is due (none when no timer
    // runs). The device lets time pass (up to that timer at most), feeds input or runs
    // the next step of its script. It must return; the loop calls it again when the
    // program is still idle.
    virtual void Idle(std::optional<uint64_t> next_timer_in) = 0;
};

// The device the platform stand-in currently serves. Attach one before the program runs.
void AttachDevice(Device* device);
Device& CurrentDevice();
bool HasDevice();

}  // namespace host
