// host/devices/live_linux: memory, store, RAS and binding figures converted into the
// device interface's records; missing figures become zeros.
#include "host/devices/live_linux/device_conversion.h"

namespace host::live {


MemoryStatus ToMemoryStatus(const std::optional<MemoryFigures>& figures) {
    MemoryStatus status;
    if (!figures) return status;
    status.load_percent = figures->load_percent;
    status.total_phys = figures->total_bytes;
    status.avail_phys = figures->available_bytes;
    return status;
}

StoreStatus ToStoreStatus(const std::optional<StorageFigures>& figures) {
    StoreStatus status;
    if (!figures) return status;
    status.total = figures->total_bytes;
    status.free = figures->available_bytes;
    return status;
}

RasConnectionInfo ToRasConnectionInfo(const RasConnection& connection) {
    RasConnectionInfo info;
    info.id = connection.id;
    info.name = Utf8ToUtf16Lossy(connection.name);  // an interface name: bytes, as a rule UTF-8
    info.bytes_sent = connection.bytes_sent;
    info.bytes_received = connection.bytes_received;
    return info;
}

NicBindingInfo ToNicBindingInfo(const NicBinding& binding) {
    NicBindingInfo info;
    info.name = Utf8ToUtf16Lossy(binding.name);
    info.physical_medium = binding.physical_medium;
    info.connected = binding.connected;
    info.link_speed = binding.link_speed;
    info.packets_sent = binding.packets_sent;
    info.packets_received = binding.packets_received;
    return info;
}

}  // namespace host::live
