// host/system: Remote Access Service calls over the device's RAS connections. A
// connection's handle is its device id, so a handle stays valid exactly as long as the
// connection exists.
#include <cstring>
#include <optional>
#include <vector>

#include "host/core/device.h"
#include "platform/platform.h"

namespace {

std::vector<host::RasConnectionInfo> Connections() {
    return host::CurrentDevice().RasConnections();
}

std::optional<host::RasConnectionInfo> FindConnection(HRASCONN handle) {
    const uint64_t id = reinterpret_cast<uintptr_t>(handle);
    if (id == 0) return std::nullopt;
    for (const auto& connection : Connections())
        if (connection.id == id) return connection;
    return std::nullopt;
}

}  // namespace

DWORD RasEnumConnectionsW(LPRASCONNW lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    if (!lpcb || !lpcConnections) return ERROR_INVALID_PARAMETER;
    // A null buffer with a size of 0 asks only for the size needed; a null buffer that
    // claims a size, or a first record of another layout, is refused.
    if (lprasconn ? lprasconn->dwSize != sizeof(RASCONNW) : *lpcb != 0) return ERROR_INVALID_SIZE;

    const std::vector<host::RasConnectionInfo> connections = Connections();
    const uint64_t needed = uint64_t(connections.size()) * sizeof(RASCONNW);
    const DWORD given = *lpcb;
    *lpcb = static_cast<DWORD>(needed);
    *lpcConnections = static_cast<DWORD>(connections.size());
    // Nothing is written unless every record fits: the caller's buffer ends at `given`.
    if (given < needed) return ERROR_BUFFER_TOO_SMALL;

    for (std::size_t i = 0; i < connections.size(); ++i) {
        RASCONNW record;
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof(RASCONNW);
        record.hrasconn = reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(connections[i].id));
        const std::u16string& name = connections[i].name;
        const std::size_t n = name.size() < RAS_MaxEntryName ? name.size() : RAS_MaxEntryName;
        std::memcpy(record.szEntryName, name.data(), n * sizeof(WCHAR));
        std::memcpy(&lprasconn[i], &record, sizeof record);
    }
    return 0;
}

DWORD RasGetLinkStatistics(HRASCONN hRasConn, DWORD dwSubEntry, RAS_STATS* lpStatistics) {
    if (!lpStatistics) return ERROR_INVALID_PARAMETER;
    if (lpStatistics->dwSize != sizeof(RAS_STATS)) return ERROR_INVALID_SIZE;
    const auto connection = FindConnection(hRasConn);
    if (!connection) return ERROR_INVALID_HANDLE;
    // A link here has one sub-entry: 0 (the whole connection) and 1 name the same figures.
    if (dwSubEntry > 1) return ERROR_INVALID_PARAMETER;
    std::memset(lpStatistics, 0, sizeof *lpStatistics);
    lpStatistics->dwSize = sizeof(RAS_STATS);
    lpStatistics->dwBytesXmited = connection->bytes_sent;
    lpStatistics->dwBytesRcved = connection->bytes_received;
    return 0;
}

DWORD RasHangUpW(HRASCONN hRasConn) {
    const uint64_t id = reinterpret_cast<uintptr_t>(hRasConn);
    if (id == 0 || !host::CurrentDevice().HangUpRasConnection(id))
        return ERROR_INVALID_HANDLE;
    return 0;
}
