// host/core: the current device and the null device.
#include "host/core/device.h"

#include "host/core/clock.h"

namespace host {
namespace {

Device* g_device = nullptr;

// Serves the platform while no device is attached.
Device& StandIn() {
    static NullDevice device;
    return device;
}

}  // namespace

NullDevice::NullDevice() : start_(MonotonicMilliseconds()) {}

uint64_t NullDevice::Milliseconds() { return MonotonicMilliseconds() - start_; }

void AttachDevice(Device* device) { g_device = device; }

Device& CurrentDevice() { return g_device ? *g_device : StandIn(); }

}  // namespace host
