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

#include "ce_records.h"

BOOL WINAPI GetStoreInformation(LPSTORE_INFORMATION lpsi);

// State and Notification Broker registry helpers (regext.h on the handset).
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
