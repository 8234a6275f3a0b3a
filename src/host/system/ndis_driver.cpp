// host/system: the NDIS user-mode I/O driver behind "UIO1:": binding enumeration, the
// physical-medium query and NIC statistics, answered from the device's NIC bindings.
//
// Callers hand in plain byte buffers (often char arrays with no particular alignment), so
// every record is read and written with memcpy, never through a cast pointer.
#include <cstring>
#include <optional>
#include <vector>

#include "host/core/device.h"
#include "host/system/kernel_objects.h"

namespace host::system {
namespace {

// Device names are short; the bound only stops a runaway read of an unterminated name.
constexpr std::size_t kMaxDeviceNameUnits = 1024;

std::optional<NicBindingInfo> FindBinding(const std::vector<NicBindingInfo>& bindings,
                                          const WCHAR* name) {
    const std::u16string_view wanted = BoundedText(name, kMaxDeviceNameUnits);
    for (const NicBindingInfo& binding : bindings)
        if (binding.name == wanted) return binding;
    return std::nullopt;
}

BOOL Fail(DWORD error) {
    SetError(error);
    return FALSE;
}

// The request record comes from the input buffer; the reply goes to the output buffer or,
// when the caller gives none, back into the input buffer, as the driver documents.
struct Buffers {
    const void* request = nullptr;
    void* reply = nullptr;
    std::size_t reply_size = 0;
};

std::optional<Buffers> RequestAndReply(LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                       std::size_t record_size) {
    Buffers b;
    if (in && in_size >= record_size)
        b.request = in;
    else if (!in && out && out_size >= record_size)
        b.request = out;
    if (out) {
        b.reply = out;
        b.reply_size = out_size;
    } else if (in) {
        b.reply = in;
        b.reply_size = in_size > out_size ? in_size : out_size;
    }
    if (!b.request) return std::nullopt;
    return b;
}

BOOL QueryBinding(LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD returned) {
    auto buffers = RequestAndReply(in, in_size, out, out_size, sizeof(NDISUIO_QUERY_BINDING));
    if (!buffers || !buffers->reply) return Fail(ERROR_INVALID_PARAMETER);
    NDISUIO_QUERY_BINDING record;
    std::memcpy(&record, buffers->request, sizeof record);

    const std::vector<NicBindingInfo> bindings = CurrentDevice().NicBindings(NicDetail::List);
    if (record.BindingIndex >= bindings.size()) return Fail(ERROR_NO_MORE_ITEMS);
    const std::u16string& name = bindings[record.BindingIndex].name;

    // The name follows the record at a 4-byte boundary. Its length counts the terminating
    // zero, so copying DeviceNameLength bytes always yields a complete string. Bindings
    // carry no description: its offset and length are 0.
    const std::size_t name_offset = (sizeof(NDISUIO_QUERY_BINDING) + 3) & ~std::size_t(3);
    const std::size_t name_bytes = (name.size() + 1) * sizeof(WCHAR);
    const std::size_t needed = name_offset + name_bytes;
    if (buffers->reply_size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);

    record.DeviceNameOffset = static_cast<ULONG>(name_offset);
    record.DeviceNameLength = static_cast<ULONG>(name_bytes);
    record.DeviceDescrOffset = 0;
    record.DeviceDescrLength = 0;
    auto* reply = static_cast<unsigned char*>(buffers->reply);
    std::memcpy(reply, &record, sizeof record);
    std::memset(reply + sizeof record, 0, name_offset - sizeof record);
    std::memcpy(reply + name_offset, name.c_str(), name_bytes);
    if (returned) *returned = static_cast<DWORD>(needed);
    return TRUE;
}

BOOL QueryOid(LPVOID in, DWORD in_size, LPVOID out, DWORD out_size, LPDWORD returned) {
    auto buffers = RequestAndReply(in, in_size, out, out_size, sizeof(NDISUIO_QUERY_OID));
    if (!buffers || !buffers->reply) return Fail(ERROR_INVALID_PARAMETER);
    if (buffers->reply_size < sizeof(NDISUIO_QUERY_OID)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    NDISUIO_QUERY_OID query;
    std::memcpy(&query, buffers->request, sizeof query);
    // Only a handle bound to one adapter may omit the name; "UIO1:" handles here never are.
    if (!query.ptcDeviceName) return Fail(ERROR_INVALID_PARAMETER);
    if (query.Oid != OID_GEN_PHYSICAL_MEDIUM) return Fail(ERROR_NOT_SUPPORTED);
    auto binding = FindBinding(CurrentDevice().NicBindings(NicDetail::List), query.ptcDeviceName);
    if (!binding) return Fail(ERROR_FILE_NOT_FOUND);

    const ULONG medium = binding->physical_medium;
    std::memcpy(query.Data, &medium, sizeof medium);
    std::memcpy(buffers->reply, &query, sizeof query);
    if (returned) *returned = sizeof(NDISUIO_QUERY_OID);
    return TRUE;
}

BOOL NicStatistics(LPVOID out, DWORD out_size, LPDWORD returned) {
    if (!out) return Fail(ERROR_INVALID_PARAMETER);
    if (out_size < sizeof(NIC_STATISTICS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    NIC_STATISTICS stats;
    std::memcpy(&stats, out, sizeof stats);
    if (stats.Size != sizeof(NIC_STATISTICS) || !stats.ptcDeviceName)
        return Fail(ERROR_INVALID_PARAMETER);
    auto binding = FindBinding(CurrentDevice().NicBindings(NicDetail::Statistics), stats.ptcDeviceName);
    if (!binding) return Fail(ERROR_FILE_NOT_FOUND);

    NIC_STATISTICS reply;
    std::memset(&reply, 0, sizeof reply);
    reply.Size = stats.Size;
    reply.ptcDeviceName = stats.ptcDeviceName;
    reply.DeviceState = 1;  // DEVICE_STATE_CONNECTED: the adapter is bound and in use
    reply.MediaType = 0;    // NdisMedium802_3, the one medium this driver binds to
    reply.MediaState = binding->connected ? MEDIA_STATE_CONNECTED : MEDIA_STATE_DISCONNECTED;
    reply.PhysicalMediaType = binding->physical_medium;
    reply.LinkSpeed = binding->link_speed;
    reply.PacketsSent = binding->packets_sent;
    reply.PacketsReceived = binding->packets_received;
    std::memcpy(out, &reply, sizeof reply);
    if (returned) *returned = sizeof(NIC_STATISTICS);
    return TRUE;
}

}  // namespace

BOOL NdisDeviceIoControl(DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                         LPDWORD bytes_returned) {
    if (bytes_returned) *bytes_returned = 0;
    switch (code) {
        case IOCTL_NDISUIO_QUERY_BINDING:
            return QueryBinding(in, in_size, out, out_size, bytes_returned);
        case IOCTL_NDISUIO_QUERY_OID_VALUE:
            return QueryOid(in, in_size, out, out_size, bytes_returned);
        case IOCTL_NDISUIO_NIC_STATISTICS:
            return NicStatistics(out, out_size, bytes_returned);
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
}

}  // namespace host::system
