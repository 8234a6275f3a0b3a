// host/core: the device interface. A device serves the machine behind the platform
// stand-in: its clock, memory, storage, files, RAS connections, network bindings and the
// descriptors the one wait watches for it. What the user sees and does (the screen,
// message boxes, taps) belongs to the view and the shell, not to the device.
// The virtual handset (scripted, deterministic) and the live Linux machine are devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/wait.h"

namespace host {

struct MemoryStatus {
    uint32_t load_percent = 0;  // percentage of physical memory in use
    uint64_t total_phys = 0;    // bytes
    uint64_t avail_phys = 0;    // bytes
};

struct StoreStatus {
    uint64_t total = 0;  // bytes
    uint64_t free = 0;   // bytes
};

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

// What a caller needs of the network bindings: the list alone (names, medium, media
// state), or also their counters and link speeds, which a device may have to read
// afresh. In a list asked for alone those may be 0.
enum class NicDetail { List, Statistics };

class Device : public WaitSource {
public:
    // Milliseconds since the device started, never wrapping; timers run on this clock.
    virtual uint64_t Milliseconds() = 0;
    // GetTickCount and GetIdleTime: 32-bit wrapping milliseconds.
    virtual uint32_t TickCount() = 0;
    virtual uint32_t IdleTime() = 0;

    virtual MemoryStatus Memory() = 0;
    virtual StoreStatus Storage() = 0;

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
    virtual std::vector<NicBindingInfo> NicBindings(NicDetail detail) = 0;

    // Called by the one wait when the program has nothing to handle. A device with a
    // virtual clock lets time pass here (up to `next_timer_in` at most, none when no
    // timer runs), feeds input or runs the next step of its script, and returns true:
    // the loop then looks again. A device on real time returns false (the default), and
    // the wait sleeps in poll() instead.
    virtual bool Idle(std::optional<uint64_t> next_timer_in) {
        (void)next_timer_in;
        return false;
    }
};

// A machine with nothing: a monotonic clock from its creation, no idle time, no memory
// or storage figures, no files, no RAS, no NDIS driver, no descriptors. Test fakes derive
// from it and override only what they change.
class NullDevice : public Device {
public:
    NullDevice();
    uint64_t Milliseconds() override;
    uint32_t TickCount() override { return static_cast<uint32_t>(Milliseconds()); }
    uint32_t IdleTime() override { return 0; }
    MemoryStatus Memory() override { return {}; }
    StoreStatus Storage() override { return {}; }
    std::u16string ModulePath() override { return u"\\Vantlow.exe"; }
    std::optional<std::vector<uint8_t>> ReadWholeFile(std::u16string_view) override { return std::nullopt; }
    std::vector<RasConnectionInfo> RasConnections() override { return {}; }
    bool HangUpRasConnection(uint64_t) override { return false; }
    bool HasNdisDriver() override { return false; }
    std::vector<NicBindingInfo> NicBindings(NicDetail) override { return {}; }

private:
    uint64_t start_;
};

// The device the platform stand-in currently serves. Attach one before the program runs;
// while none is (or after AttachDevice(nullptr)), a NullDevice serves.
void AttachDevice(Device* device);
Device& CurrentDevice();

// A device attached for this object's life; none once it ends.
class DeviceAttachment {
public:
    explicit DeviceAttachment(Device& device) { AttachDevice(&device); }
    ~DeviceAttachment() { AttachDevice(nullptr); }
    DeviceAttachment(const DeviceAttachment&) = delete;
    DeviceAttachment& operator=(const DeviceAttachment&) = delete;
};

}  // namespace host
