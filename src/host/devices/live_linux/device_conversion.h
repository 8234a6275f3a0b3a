// host/devices/live_linux: the live figures in the device interface's records (the one
// place that knows both).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/device.h"
#include "host/core/utf.h"
#include "host/devices/live_linux/live_machine.h"

namespace host::live {

// Missing figures become zeros, as a handset without the hardware reports them.
MemoryStatus ToMemoryStatus(const std::optional<MemoryFigures>& figures);
// Free space is what the user may fill.
StoreStatus ToStoreStatus(const std::optional<StorageFigures>& figures);
RasConnectionInfo ToRasConnectionInfo(const RasConnection& connection);
NicBindingInfo ToNicBindingInfo(const NicBinding& binding);

}  // namespace host::live
