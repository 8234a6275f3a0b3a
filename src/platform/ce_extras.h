// platform: Windows CE declarations that desktop Windows headers lack, written from the
// CE API documentation. Included only by platform.h on Windows builds.
#ifndef VANTLOW_PLATFORM_CE_EXTRAS_H
#define VANTLOW_PLATFORM_CE_EXTRAS_H

#if !defined(_WIN32_WCE)

// The handset's entry point takes the command line as UTF-16; the desktop
// runtime calls that form wWinMain.
#define WinMain wWinMain

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds the processor has spent idle since start; wraps like GetTickCount.
DWORD WINAPI GetIdleTime(void);

typedef struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
} STORE_INFORMATION, *LPSTORE_INFORMATION;
BOOL WINAPI GetStoreInformation(LPSTORE_INFORMATION lpsi);

// State and Notification Broker registry helpers (regext.h on the handset).
DECLARE_HANDLE(HREGNOTIFY);
typedef void (*REGISTRYNOTIFYCALLBACK)(HREGNOTIFY hNotify, DWORD dwUserData,
                                       const PBYTE pData, const UINT cbData);
typedef enum tagREG_COMPARISONTYPE {
    REG_CT_ANYCHANGE,
    REG_CT_EQUAL,
    REG_CT_NOT_EQUAL,
    REG_CT_GREATER,
    REG_CT_GREATER_OR_EQUAL,
    REG_CT_LESS,
    REG_CT_LESS_OR_EQUAL,
    REG_CT_CONTAINS,
    REG_CT_STARTS_WITH,
    REG_CT_ENDS_WITH
} REG_COMPARISONTYPE;
typedef struct tagNOTIFICATIONCONDITION {
    REG_COMPARISONTYPE ctComparisonType;
    DWORD dwMask;
    union {
        LPCWSTR psz;
        DWORD dw;
    } TargetValue;
} NOTIFICATIONCONDITION;
HRESULT WINAPI RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                                DWORD* pdwData);
HRESULT WINAPI RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                                      REGISTRYNOTIFYCALLBACK pfnCallback, DWORD dwUserData,
                                      NOTIFICATIONCONDITION* pCondition,
                                      HREGNOTIFY* phNotify);
HRESULT WINAPI RegistryCloseNotification(HREGNOTIFY hNotify);

#ifdef __cplusplus
}
#endif

#endif  // !_WIN32_WCE

#ifndef SETTINGCHANGE_RESET
#define SETTINGCHANGE_RESET 0x3002
#endif

// 32-bit CE headers have no pointer-sized window-long calls; on the handset the
// procedure fits in a LONG.
#ifndef GWLP_WNDPROC
#define GWLP_WNDPROC GWL_WNDPROC
#define SetWindowLongPtrW SetWindowLongW
#define GetWindowLongPtrW GetWindowLongW
#endif

// NDIS user-mode I/O driver ("UIO1:"), as nuiouser.h publishes it on the handset.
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
// Value of NDIS_PHYSICAL_MEDIUM for an 802.11 adapter.
#define NdisPhysicalMediumWirelessLan 1

#endif  // VANTLOW_PLATFORM_CE_EXTRAS_H
