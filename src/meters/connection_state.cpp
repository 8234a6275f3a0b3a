// meters: connection state shared by the RAS and NDIS meters, and its registry callbacks.
#include "meters/connection_state.h"

#include "base/bytes.h"
#include "base/wrapping.h"

LONG modemCount = 0;
LONG cellularCount = 0;
DWORD rfStrength = 0;
DWORD networkCount = 0;
DWORD prevPacketsSent = 0;
DWORD prevPacketsReceived = 0;

// The new value of a notification as one 32-bit number in the device's byte order; the
// data need not be aligned. No value, or less than four bytes of it, reads as 0.
static DWORD NotifiedValue(const BYTE* data, UINT size) {
    DWORD value = 0;
    if (data != NULL && size >= sizeof(DWORD)) CopyBytes(&value, data, sizeof(DWORD));
    return value;
}

void ModemCountChanged(HREGNOTIFY, DWORD, const PBYTE data, const UINT size) {
    modemCount = WrapToLong(NotifiedValue(data, size));
}

void CellularCountChanged(HREGNOTIFY, DWORD, const PBYTE data, const UINT size) {
    cellularCount = WrapToLong(NotifiedValue(data, size));
}

void RfStrengthChanged(HREGNOTIFY, DWORD, const PBYTE data, const UINT size) {
    rfStrength = RfStrengthPercent(NotifiedValue(data, size));
}

void NetworkCountChanged(HREGNOTIFY, DWORD, const PBYTE data, const UINT size) {
    networkCount = NotifiedValue(data, size);
}

DWORD ReadRegistryDword(HKEY root, LPCWSTR key, LPCWSTR name) {
    DWORD value = 0;
    if (RegistryGetDWORD(root, key, name, &value) != S_OK) value = 0;
    return value;
}
