// wine-shell/scripted: the platform hook of the program's scripted build. That build
// names this header in PLATFORM_FIGURES_HOOK, and the platform header includes it last:
// it sends the calls that measure the device (clock, idle time, memory, store, RAS, the
// "UIO1:" driver) and its timers to scripted_figures.cpp, so that the program's own
// sources run unchanged on figures the Wine shell scripts, ticking when the shell's
// script says.
#ifndef VANTLOW_WINE_SHELL_SCRIPTED_FIGURES_H
#define VANTLOW_WINE_SHELL_SCRIPTED_FIGURES_H

// A file that implements the platform's calls (PLATFORM_IMPLEMENTATION) keeps their real
// names.
#ifndef PLATFORM_IMPLEMENTATION

DWORD WINAPI ScriptedGetTickCount(void);
DWORD WINAPI ScriptedGetIdleTime(void);
void WINAPI ScriptedGlobalMemoryStatus(LPMEMORYSTATUS status);
BOOL WINAPI ScriptedGetStoreInformation(LPSTORE_INFORMATION store);
BOOL WINAPI ScriptedGetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeToCaller,
                                        PULARGE_INTEGER total, PULARGE_INTEGER totalFree);
DWORD WINAPI ScriptedRasEnumConnections(LPRASCONNW connections, LPDWORD size, LPDWORD count);
DWORD WINAPI ScriptedRasGetLinkStatistics(HRASCONN connection, DWORD subEntry, RAS_STATS* stats);
DWORD WINAPI ScriptedRasHangUp(HRASCONN connection);
HANDLE WINAPI ScriptedCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                  DWORD flags, HANDLE templateFile);
BOOL WINAPI ScriptedDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize,
                                    LPVOID out, DWORD outSize, LPDWORD returned,
                                    LPOVERLAPPED overlapped);
BOOL WINAPI ScriptedCloseHandle(HANDLE handle);
UINT_PTR WINAPI ScriptedSetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure);
BOOL WINAPI ScriptedKillTimer(HWND window, UINT_PTR id);

#undef RasEnumConnections
#undef RasHangUp
#undef CreateFile
#define GetTickCount ScriptedGetTickCount
#define GetIdleTime ScriptedGetIdleTime
#define GlobalMemoryStatus ScriptedGlobalMemoryStatus
#define GetStoreInformation ScriptedGetStoreInformation
#undef GetDiskFreeSpaceEx
#define GetDiskFreeSpaceExW ScriptedGetDiskFreeSpaceExW
#define RasEnumConnections ScriptedRasEnumConnections
#define RasGetLinkStatistics ScriptedRasGetLinkStatistics
#define RasHangUp ScriptedRasHangUp
#define CreateFileW ScriptedCreateFileW
#define DeviceIoControl ScriptedDeviceIoControl
#define CloseHandle ScriptedCloseHandle
#define SetTimer ScriptedSetTimer
#define KillTimer ScriptedKillTimer

#endif  // !PLATFORM_IMPLEMENTATION
#endif  // VANTLOW_WINE_SHELL_SCRIPTED_FIGURES_H
