// meters: process-wide connection state kept current by registry notifications.
#ifndef VANTLOW_METERS_CONNECTION_STATE_H
#define VANTLOW_METERS_CONNECTION_STATE_H

#include "platform/platform.h"

// Modem and cellular connection counts, as the State and Notification Broker keeps them.
extern LONG modemCount;
extern LONG cellularCount;
// Radio signal strength in percent (the phone library's 0..6 scaled by 100 / 6).
extern DWORD rfStrength;
// Network connection count.
extern DWORD networkCount;
// Low 32 bits of the wireless adapter's packet counters at the previous good sample.
extern DWORD prevPacketsSent;
extern DWORD prevPacketsReceived;

// Registry notification callbacks: each stores one value; a notification without a value
// (the value was deleted) stores 0.
void ModemCountChanged(HREGNOTIFY notify, DWORD userData, const PBYTE data, const UINT size);
void CellularCountChanged(HREGNOTIFY notify, DWORD userData, const PBYTE data, const UINT size);
void RfStrengthChanged(HREGNOTIFY notify, DWORD userData, const PBYTE data, const UINT size);
void NetworkCountChanged(HREGNOTIFY notify, DWORD userData, const PBYTE data, const UINT size);

// The phone library's signal strength (0..6) as a percentage, in wrapping unsigned
// arithmetic.
inline DWORD RfStrengthPercent(DWORD value) { return value * 100 / 6; }

// A registry DWORD, or 0 when it cannot be read.
DWORD ReadRegistryDword(HKEY root, LPCWSTR key, LPCWSTR name);

#endif  // VANTLOW_METERS_CONNECTION_STATE_H
