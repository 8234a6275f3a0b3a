// platform: the NDIS user-mode I/O driver ("UIO1:") as the handset's nuiouser.h publishes
// it: control codes, values and records. Included by both platform declarations (the
// Windows one, whose headers lack it, and the stand-in), after their basic types.
#ifndef VANTLOW_PLATFORM_NDIS_RECORDS_H
#define VANTLOW_PLATFORM_NDIS_RECORDS_H

#include <stddef.h>

#ifndef IOCTL_NDISUIO_QUERY_BINDING
#define IOCTL_NDISUIO_QUERY_OID_VALUE 0x00120804
#define IOCTL_NDISUIO_QUERY_BINDING 0x0012080C
#define IOCTL_NDISUIO_NIC_STATISTICS 0x00120824

typedef ULONG NDIS_OID;

typedef struct _NDISUIO_QUERY_BINDING {
    ULONG BindingIndex;
    ULONG DeviceNameOffset;
    ULONG DeviceNameLength;
    ULONG DeviceDescrOffset;
    ULONG DeviceDescrLength;
} NDISUIO_QUERY_BINDING, *PNDISUIO_QUERY_BINDING;

typedef struct _NDISUIO_QUERY_OID {
    NDIS_OID Oid;
    PTCHAR ptcDeviceName;
    UCHAR Data[sizeof(ULONG)];
} NDISUIO_QUERY_OID, *PNDISUIO_QUERY_OID;

typedef struct _NIC_STATISTICS {
    ULONG Size;
    PTCHAR ptcDeviceName;
    ULONG DeviceState;
    ULONG MediaType;
    ULONG MediaState;
    ULONG PhysicalMediaType;
    ULONG LinkSpeed;
    ULONGLONG PacketsSent;
    ULONGLONG PacketsReceived;
    ULONG InitTime;
    ULONG ConnectTime;
    ULONGLONG BytesSent;
    ULONGLONG BytesReceived;
    ULONGLONG DirectedBytesReceived;
    ULONGLONG DirectedPacketsReceived;
    ULONG PacketsReceiveErrors;
    ULONG PacketsSendErrors;
    ULONG ResetCount;
    ULONG MediaSenseConnectCount;
    ULONG MediaSenseDisconnectCount;
} NIC_STATISTICS, *PNIC_STATISTICS;
#endif

#ifndef OID_GEN_PHYSICAL_MEDIUM
#define OID_GEN_PHYSICAL_MEDIUM 0x00010202
#endif
#ifndef MEDIA_STATE_CONNECTED
#define MEDIA_STATE_CONNECTED 0
#define MEDIA_STATE_DISCONNECTED 1
#endif
// Values of NDIS_PHYSICAL_MEDIUM: an 802.11 adapter, or one that does not say.
#define NdisPhysicalMediumUnspecified 0
#define NdisPhysicalMediumWirelessLan 1

// The driver fills these records by their byte layout, so it must be the handset's:
// 8-byte alignment for ULONGLONG, and the device name pointer as wide as the build's
// pointers (112 bytes of NIC_STATISTICS on the 32-bit handset, 120 on a 64-bit build).
#if __cplusplus >= 201103L
#define NDIS_RECORD_LAYOUT(name, holds) static_assert(holds, #name)
#else
#define NDIS_RECORD_LAYOUT(name, holds) typedef char name[(holds) ? 1 : -1]
#endif
#define NDIS_RECORD_BY_POINTER(narrow, wide) (sizeof(void*) == 4 ? (narrow) : (wide))
NDIS_RECORD_LAYOUT(NdisQueryBindingIs20Bytes, sizeof(NDISUIO_QUERY_BINDING) == 20);
NDIS_RECORD_LAYOUT(NdisQueryOidLayout,
                   offsetof(NDISUIO_QUERY_OID, Data) == NDIS_RECORD_BY_POINTER(8, 16) &&
                       sizeof(NDISUIO_QUERY_OID) == NDIS_RECORD_BY_POINTER(12, 24));
NDIS_RECORD_LAYOUT(NicStatisticsLayout,
                   offsetof(NIC_STATISTICS, PacketsSent) == NDIS_RECORD_BY_POINTER(32, 40) &&
                       offsetof(NIC_STATISTICS, BytesSent) == NDIS_RECORD_BY_POINTER(56, 64) &&
                       offsetof(NIC_STATISTICS, MediaSenseDisconnectCount) ==
                           NDIS_RECORD_BY_POINTER(104, 112) &&
                       sizeof(NIC_STATISTICS) == NDIS_RECORD_BY_POINTER(112, 120));
#undef NDIS_RECORD_BY_POINTER
#undef NDIS_RECORD_LAYOUT

#endif  // VANTLOW_PLATFORM_NDIS_RECORDS_H
