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

// The NDIS user-mode I/O driver ("UIO1:"), declared once for both platform headers.
#include "ndis_records.h"

#endif  // VANTLOW_PLATFORM_CE_EXTRAS_H
