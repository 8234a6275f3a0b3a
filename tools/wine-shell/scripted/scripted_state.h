// wine-shell/scripted: the figures that the Wine shell scripts and the program's scripted build
// reads, in a block of shared memory that the shell creates. Plain data, C++03.
#ifndef VANTLOW_WINE_SHELL_SCRIPTED_STATE_H
#define VANTLOW_WINE_SHELL_SCRIPTED_STATE_H

#include <windows.h>

#define SCRIPTED_STATE_NAME L"VantlowScriptedFigures"

enum { ScriptedNameUnits = 64, ScriptedConnections = 4, ScriptedBindings = 4, ScriptedHangUps = 8 };

struct ScriptedRas {
    LONG used;
    DWORD id;
    WCHAR name[ScriptedNameUnits];
    DWORD bytesSent;
    DWORD bytesReceived;
};

struct ScriptedNic {
    LONG used;
    WCHAR name[ScriptedNameUnits];
    DWORD medium;  // 1: wireless LAN
    LONG connected;
    DWORD linkSpeed;
    ULONGLONG packetsSent;
    ULONGLONG packetsReceived;
};

// A timer of the program: the shell delivers its ticks.
struct ScriptedTimer {
    LONG used;
    ULONGLONG window;
    ULONGLONG id;
    DWORD period;
    ULONGLONG due;
};

enum { ScriptedTimers = 8 };

struct ScriptedState {
    // The device's clock in milliseconds, moved on by the shell: every tick the program
    // sees reads exactly its own moment.
    ULONGLONG now;
    ScriptedTimer timers[ScriptedTimers];
    // CPU: busy percentage since `cpuSince`; idle time then, in hundredths of a millisecond.
    DWORD cpuPercent;
    DWORD cpuSince;
    ULONGLONG idleHundredthsAtSince;
    DWORD memoryLoad;
    ULONGLONG memoryAvail;
    ULONGLONG memoryTotal;
    ULONGLONG storeFree;
    ULONGLONG storeTotal;
    LONG ndisDriver;
    ScriptedRas ras[ScriptedConnections];
    ScriptedNic nic[ScriptedBindings];
    // Connections the program hung up, in order; the shell reports and clears them.
    LONG hangUpCount;
    WCHAR hangUps[ScriptedHangUps][ScriptedNameUnits];
};

#endif  // VANTLOW_WINE_SHELL_SCRIPTED_STATE_H
