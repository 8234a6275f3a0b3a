// meters: NdisMeter's registry watch, adapter search, sampler, validation and packet box.
#include "meters/ndis_meter.h"

#include "base/bytes.h"
#include "base/wrapping.h"
#include "meters/connection_state.h"
#include "window/caption.h"

static const WCHAR kNetworkKey[] = TEXT("System\\State\\Connections\\Network");
static const WCHAR kCountValue[] = TEXT("Count");
// Bindings looked at before the search gives up: a driver that never reports the end of
// its list cannot hold the meter in a loop.
static const ULONG kMaxBindings = 256;

// The maxima are in packets per second.
NdisMeter::NdisMeter()
    : DualGraphMeter(100000),
      device(INVALID_HANDLE_VALUE),
      prevTick(GetTickCount()),
      networkNotify(NULL),
      linkSpeed(0) {
    boxMenuEntry = TEXT("Packet rates...");
    adapterName[0] = 0;
    countedAdapter[0] = 0;
}

NdisMeter::~NdisMeter() {}

LONG NdisMeter::OnInitDialog(HWND window) {
    if (RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kNetworkKey, kCountValue, NetworkCountChanged,
                               0, NULL, &networkNotify) != S_OK)
        networkNotify = NULL;
    networkCount = ReadRegistryDword(HKEY_LOCAL_MACHINE, kNetworkKey, kCountValue);
    return GraphMeter::OnInitDialog(window);
}

LONG NdisMeter::OnDestroy(HWND window) {
    if (networkNotify != NULL) {
        RegistryCloseNotification(networkNotify);
        networkNotify = NULL;
    }
    return GraphMeter::OnDestroy(window);
}

// The driver's answer is outside input: it is never read or copied out of bounds.
BOOL NdisMeter::BindingDeviceName(const BYTE* buffer, WCHAR* name, size_t nameUnits) {
    NDISUIO_QUERY_BINDING binding;
    CopyBytes(&binding, buffer, sizeof(binding));
    ULONG offset = binding.DeviceNameOffset;
    ULONG length = binding.DeviceNameLength;
    const ULONG size = BindingBufferBytes;
    if (offset < sizeof(NDISUIO_QUERY_BINDING) || offset > size || length > size - offset)
        return FALSE;
    size_t units = length / sizeof(WCHAR);
    size_t used = 0;
    while (used < units) {
        WCHAR unit;
        CopyBytes(&unit, buffer + offset + used * sizeof(WCHAR), sizeof(WCHAR));
        if (unit == 0) break;
        if (used + 1 >= nameUnits) return FALSE;
        name[used++] = unit;
    }
    name[used] = 0;
    return used > 0;
}

LONG NdisMeter::FindWirelessAdapter() {
    union {
        NDISUIO_QUERY_BINDING record;
        BYTE bytes[BindingBufferBytes];
    } binding;
    union {
        NDISUIO_QUERY_OID query;
        BYTE bytes[BindingBufferBytes];
    } oid;
    WCHAR name[AdapterNameUnits];

    ZeroBytes(&binding, sizeof(binding));
    for (ULONG index = 0; index < kMaxBindings; ++index) {
        // The buffer is not cleared between bindings; only the index moves on.
        binding.record.BindingIndex = index;
        DWORD returned = 0;
        if (!DeviceIoControl(device, IOCTL_NDISUIO_QUERY_BINDING, &binding, sizeof(binding),
                             &binding, sizeof(binding), &returned, NULL))
            return 0;
        if (!BindingDeviceName(binding.bytes, name, AdapterNameUnits)) continue;

        ZeroBytes(&oid, sizeof(oid));
        oid.query.Oid = OID_GEN_PHYSICAL_MEDIUM;
        oid.query.ptcDeviceName = name;
        returned = 0;
        if (!DeviceIoControl(device, IOCTL_NDISUIO_QUERY_OID_VALUE, &oid, sizeof(oid), &oid,
                             sizeof(oid), &returned, NULL))
            continue;
        ULONG medium = 0;
        CopyBytes(&medium, oid.query.Data, sizeof(medium));
        if (medium == NdisPhysicalMediumWirelessLan) {
            wcscpy_s(adapterName, AdapterNameUnits, name);
            return 1;
        }
    }
    return 0;
}

LONG NdisMeter::EndWithoutData() {
    if (device != INVALID_HANDLE_VALUE) {
        CloseHandle(device);
        device = INVALID_HANDLE_VALUE;
    }
    firstSample = TRUE;
    // The next sample searches the bindings again: the adapter may have gone.
    adapterName[0] = 0;
    return 0;
}

// A packet-count difference over `elapsed` milliseconds, as packets per second, in the
// handset's wrapping signed arithmetic.
static LONG PacketRate(DWORD difference, LONG elapsed) {
    return WrapDiv(WrapMul(WrapToLong(difference), 1000), elapsed);
}

static LONG LevelOfPacketRate(LONG rate, LONG maximum) {
    if (maximum < 1) maximum = 1;
    return ClampLong(WrapDiv(WrapMul(rate, 100), maximum), 0, 100);
}

LONG NdisMeter::Sample(LONG* level, LONG* secondLevel, LONG, LONG* plotValue) {
    if (networkCount == 0) return 0;

    DWORD tick = GetTickCount();
    if (tick == prevTick) return EndWithoutData();
    LONG elapsed = WrapToLong(tick - prevTick);
    prevTick = tick;

    device = CreateFileW(TEXT("UIO1:"), GENERIC_ALL, 0, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, INVALID_HANDLE_VALUE);
    if (device == INVALID_HANDLE_VALUE) return EndWithoutData();
    if (adapterName[0] == 0 && !FindWirelessAdapter()) return EndWithoutData();

    // sizeof(NIC_STATISTICS) is 112 bytes on the handset; the name pointer makes it
    // larger on a 64-bit host.
    NIC_STATISTICS stats;
    ZeroBytes(&stats, sizeof(stats));
    stats.Size = sizeof(NIC_STATISTICS);
    stats.ptcDeviceName = adapterName;
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_NDISUIO_NIC_STATISTICS, NULL, 0, &stats, sizeof(stats),
                         &returned, NULL) ||
        stats.MediaState != MEDIA_STATE_CONNECTED)
        return EndWithoutData();

    DWORD sent = (DWORD)(stats.PacketsSent & 0xFFFFFFFFUL);
    DWORD received = (DWORD)(stats.PacketsReceived & 0xFFFFFFFFUL);
    transmittedRate = PacketRate(sent - prevPacketsSent, elapsed);
    receivedRate = PacketRate(received - prevPacketsReceived, elapsed);
    LONG transmitLevel = LevelOfPacketRate(transmittedRate, transmittedMax);
    LONG receiveLevel = LevelOfPacketRate(receivedRate, receivedMax);
    // LinkSpeed is in units of 100 bit/s: 11 Mbit/s and faster fill the graph.
    linkSpeed = stats.LinkSpeed;
    DWORD speed = stats.LinkSpeed / 1100;
    LONG speedPercent = speed >= 100 ? 100 : (LONG)speed;
    prevPacketsSent = sent;
    prevPacketsReceived = received;

    BOOL newAdapter = wcsncmp(adapterName, countedAdapter, AdapterNameUnits) != 0;
    if (newAdapter) wcscpy_s(countedAdapter, AdapterNameUnits, adapterName);
    EndGoodSample(newAdapter, &transmitLevel, &receiveLevel);

    CloseHandle(device);
    device = INVALID_HANDLE_VALUE;

    *level = transmitLevel;
    *secondLevel = receiveLevel;
    *plotValue = speedPercent;
    return 1;
}

void NdisMeter::DescribeFigures(WCHAR* text, int units) {
    swprintf(text, (size_t)units,
             TEXT("Network send %d packets/s\nReceive %d packets/s\nLink %.1lf Mbps"),
             (int)transmittedRate, (int)receivedRate, (double)linkSpeed / 10000.0);
}

LONG NdisMeter::OnClick(HWND window, POINT) {
    WCHAR text[256];
    text[0] = 0;
    swprintf(text, 256, TEXT("Transmitted : %d packets\nReceived    : %d packets\n"),
             (int)transmittedRate, (int)receivedRate);
    MessageBoxW(window, text, VANTLOW_CAPTION, MB_OK);
    return 1;
}
