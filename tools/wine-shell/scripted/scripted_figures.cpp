// wine-shell/scripted: the device figures of the program's scripted build, read from the block
// of shared memory that the Wine shell writes. Built for Wine only, as C++03.
#define PLATFORM_IMPLEMENTATION
#include "platform/platform.h"
#include "scripted_state.h"

// RAS's own error code (raserror.h).
#ifndef ERROR_INVALID_SIZE
#define ERROR_INVALID_SIZE 632
#endif

// Maps the shell's shared block on the first call and keeps the pointer in a function-local
// static, so every hook below reads and writes the very memory the shell scripts. The first
// measuring call the program makes is the one that opens it.
static ScriptedState* State() {
    static ScriptedState* state = NULL;
    if (state == NULL) {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, SCRIPTED_STATE_NAME);
        if (mapping != NULL)
            state = (ScriptedState*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0,
                                                  sizeof(ScriptedState));
        // Without the shell there is nothing to measure: the program must not run.
        if (state == NULL) ExitProcess(3);
    }
    return state;
}

// The scripted clock, cut to 32 bits, moves only when the shell's Wait moves `now`; a `now` of
// 4294967306 reads as 10.
DWORD WINAPI ScriptedGetTickCount(void) { return (DWORD)State()->now; }

// Timers tick when the shell says: it sends WM_TIMER at each period of the scripted clock,
// as a handset's timer would post it at that moment.
UINT_PTR WINAPI ScriptedSetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
    ScriptedState* state = State();
    // Only window timers without a callback are kept; anything else fails as SetTimer fails, with
    // 0.
    if (window == NULL || procedure != NULL) return 0;  // the program sets none of these
    int slot = -1;
    for (int i = 0; i < ScriptedTimers && slot < 0; ++i)
        if (state->timers[i].used && state->timers[i].window == (ULONGLONG)(ULONG_PTR)window &&
            state->timers[i].id == (ULONGLONG)id)
            slot = i;
    // This second pass runs only when no live timer matched, so a timer that is set again never
    // takes two slots.
    for (int i = 0; i < ScriptedTimers && slot < 0; ++i)
        if (!state->timers[i].used) slot = i;
    if (slot < 0) return 0;
    ScriptedTimer& timer = state->timers[slot];
    timer.window = (ULONGLONG)(ULONG_PTR)window;
    timer.id = (ULONGLONG)id;
    timer.period = period;
    // The shell's Wait delivers the earliest `due` first; a period of 500 set at now 1000 first
    // ticks at 1500.
    timer.due = state->now + period;
    timer.used = 1;
    return id;
}

// Frees only a slot whose window and id both match; FALSE when there is none, as for an unknown
// timer.
BOOL WINAPI ScriptedKillTimer(HWND window, UINT_PTR id) {
    ScriptedState* state = State();
    for (int i = 0; i < ScriptedTimers; ++i) {
        ScriptedTimer& timer = state->timers[i];
        if (timer.used && timer.window == (ULONGLONG)(ULONG_PTR)window && timer.id == (ULONGLONG)id) {
            timer.used = 0;
            return TRUE;
        }
    }
    return FALSE;
}

// Idle milliseconds are the idle hundredths banked at `cpuSince`, plus the time since then at the
// idle share. Example: bank 0, cpuSince 1000, now 3000, cpuPercent 25 gives 2000 * 75 = 150000
// hundredths, so 1500 ms. A clock behind `cpuSince` adds nothing.
DWORD WINAPI ScriptedGetIdleTime(void) {
    ScriptedState* state = State();
    ULONGLONG now = state->now;
    ULONGLONG since = now >= state->cpuSince ? now - state->cpuSince : 0;
    ULONGLONG idle = state->idleHundredthsAtSince + since * (100 - state->cpuPercent);
    return (DWORD)(idle / 100);
}

// Only load, available and total physical memory are written; the casts bring the 64-bit figures
// to SIZE_T.
void WINAPI ScriptedGlobalMemoryStatus(LPMEMORYSTATUS status) {
    ScriptedState* state = State();
    status->dwMemoryLoad = state->memoryLoad;
    status->dwAvailPhys = (SIZE_T)state->memoryAvail;
    status->dwTotalPhys = (SIZE_T)state->memoryTotal;
}

BOOL WINAPI ScriptedGetStoreInformation(LPSTORE_INFORMATION store) {
    ScriptedState* state = State();
    // Both store figures are cut to DWORD for this 32-bit call.
    store->dwFreeSize = (DWORD)state->storeFree;
    store->dwStoreSize = (DWORD)state->storeTotal;
    return TRUE;
}

// The store as the handset's object store (no directory named): 64-bit figures.
BOOL WINAPI ScriptedGetDiskFreeSpaceExW(LPCWSTR, PULARGE_INTEGER freeToCaller,
                                        PULARGE_INTEGER total, PULARGE_INTEGER totalFree) {
    // The directory is not looked at. Free-to-caller and total-free are both `storeFree`, and any
    // output pointer may be null.
    ScriptedState* state = State();
    if (freeToCaller != NULL) freeToCaller->QuadPart = state->storeFree;
    if (total != NULL) total->QuadPart = state->storeTotal;
    if (totalFree != NULL) totalFree->QuadPart = state->storeFree;
    return TRUE;
}

DWORD WINAPI ScriptedRasEnumConnections(LPRASCONNW connections, LPDWORD size, LPDWORD count) {
    if (size == NULL || count == NULL) return ERROR_INVALID_PARAMETER;
    // With a buffer, its first record must carry sizeof(RASCONNW); without one, the size given
    // must be 0.
    if (connections != NULL ? connections->dwSize != sizeof(RASCONNW) : *size != 0)
        return ERROR_INVALID_SIZE;
    ScriptedState* state = State();
    DWORD live = 0;
    for (int i = 0; i < ScriptedConnections; ++i)
        if (state->ras[i].used) ++live;
    DWORD needed = live * sizeof(RASCONNW);
    // The needed size and the count are reported even when the buffer is too small. With 2 live
    // connections and a size of 0, the caller learns 2 records' bytes and gets 603, then can call
    // again with a buffer that large.
    DWORD given = *size;
    *size = needed;
    *count = live;
    if (given < needed) return 603;  // ERROR_BUFFER_TOO_SMALL
    DWORD written = 0;
    for (int i = 0; i < ScriptedConnections; ++i) {
        if (!state->ras[i].used) continue;
        RASCONNW record;
        ZeroMemory(&record, sizeof(record));
        record.dwSize = sizeof(RASCONNW);
        // The handle is the slot's id, which FindRas compares back against.
        record.hrasconn = (HRASCONN)(ULONG_PTR)state->ras[i].id;
        // The copy stops at RAS_MaxEntryName characters plus the terminator.
        lstrcpynW(record.szEntryName, state->ras[i].name, RAS_MaxEntryName + 1);
        CopyMemory(&connections[written++], &record, sizeof(record));
    }
    return 0;
}

// Only used slots match, so a connection that was hung up or disconnected answers as an invalid
// handle.
static ScriptedRas* FindRas(HRASCONN connection) {
    ScriptedState* state = State();
    for (int i = 0; i < ScriptedConnections; ++i)
        if (state->ras[i].used && (ULONG_PTR)state->ras[i].id == (ULONG_PTR)connection)
            return &state->ras[i];
    return NULL;
}

DWORD WINAPI ScriptedRasGetLinkStatistics(HRASCONN connection, DWORD subEntry, RAS_STATS* stats) {
    if (stats == NULL) return ERROR_INVALID_PARAMETER;
    // The record's size is checked before the handle, so a wrong size wins over an unknown
    // connection. Only subentries 0 and 1 are accepted.
    if (stats->dwSize != sizeof(RAS_STATS)) return ERROR_INVALID_SIZE;
    ScriptedRas* ras = FindRas(connection);
    if (ras == NULL) return ERROR_INVALID_HANDLE;
    if (subEntry > 1) return ERROR_INVALID_PARAMETER;
    // Everything but the size and the two byte counts reads as zero.
    ZeroMemory(stats, sizeof(*stats));
    stats->dwSize = sizeof(RAS_STATS);
    stats->dwBytesXmited = ras->bytesSent;
    stats->dwBytesRcved = ras->bytesReceived;
    return 0;
}

DWORD WINAPI ScriptedRasHangUp(HRASCONN connection) {
    ScriptedRas* ras = FindRas(connection);
    if (ras == NULL) return ERROR_INVALID_HANDLE;
    ScriptedState* state = State();
    // The name is queued for the shell's ReportHangUps. Past ScriptedHangUps names the slot is
    // still freed, but the name is not recorded.
    if (state->hangUpCount < ScriptedHangUps)
        lstrcpynW(state->hangUps[state->hangUpCount++], ras->name, ScriptedNameUnits);
    ras->used = 0;
    return 0;
}

// The driver's handle: a value no real handle takes.
static const HANDLE kDriver = (HANDLE)(ULONG_PTR)0x7D10;

// "UIO1:", in any case, gets the fixed kDriver handle while the script has the driver present, and
// ERROR_FILE_NOT_FOUND otherwise. Every other name is opened for real.
HANDLE WINAPI ScriptedCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE templateFile) {
    if (name != NULL && lstrcmpiW(name, L"UIO1:") == 0) {
        if (!State()->ndisDriver) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return kDriver;
    }
    // A template handle of INVALID_HANDLE_VALUE, as the handset takes it, means none.
    if (templateFile == INVALID_HANDLE_VALUE) templateFile = NULL;
    // PLATFORM_IMPLEMENTATION keeps the hook's macros out of this file, so this call reaches the
    // real CreateFileW rather than itself.
    return CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

static ScriptedNic* FindNic(const WCHAR* name) {
    if (name == NULL) return NULL;
    ScriptedState* state = State();
    for (int i = 0; i < ScriptedBindings; ++i)
        if (state->nic[i].used && lstrcmpW(state->nic[i].name, name) == 0) return &state->nic[i];
    return NULL;
}

// DeviceIoControl's way of failing: FALSE, with the reason in the last error.
static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI ScriptedDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize,
                                    LPVOID out, DWORD outSize, LPDWORD returned,
                                    LPOVERLAPPED overlapped) {
    // Only the pseudo driver is answered here; any other handle goes to the real call. `returned`
    // is zeroed first, so a failure reports no bytes.
    if (device != kDriver)
        return DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
    if (returned != NULL) *returned = 0;
    ScriptedState* state = State();
    if (code == IOCTL_NDISUIO_QUERY_BINDING) {
        if (in == NULL || inSize < sizeof(NDISUIO_QUERY_BINDING) || out == NULL)
            return Fail(ERROR_INVALID_PARAMETER);
        NDISUIO_QUERY_BINDING record;
        CopyMemory(&record, in, sizeof(record));
        ULONG seen = 0;
        ScriptedNic* nic = NULL;
        // BindingIndex counts used slots only. With slot 0 free and slots 1 and 2 used, index 0
        // gives slot 1, index 1 gives slot 2, and index 2 ends the caller's enumeration with
        // ERROR_NO_MORE_ITEMS.
        for (int i = 0; i < ScriptedBindings && nic == NULL; ++i)
            if (state->nic[i].used && seen++ == record.BindingIndex) nic = &state->nic[i];
        if (nic == NULL) return Fail(ERROR_NO_MORE_ITEMS);
        // The name starts at the record size rounded up to a multiple of 4; a record of 30 bytes
        // puts it at 32. Its length counts the terminator, so "WLAN1" takes 12 bytes.
        DWORD offset = (sizeof(NDISUIO_QUERY_BINDING) + 3) & ~3UL;
        DWORD nameBytes = (lstrlenW(nic->name) + 1) * sizeof(WCHAR);
        if (outSize < offset + nameBytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
        record.DeviceNameOffset = offset;
        record.DeviceNameLength = nameBytes;
        record.DeviceDescrOffset = 0;
        record.DeviceDescrLength = 0;
        BYTE* reply = (BYTE*)out;
        CopyMemory(reply, &record, sizeof(record));
        // The padding between the record and the name is zeroed.
        ZeroMemory(reply + sizeof(record), offset - sizeof(record));
        CopyMemory(reply + offset, nic->name, nameBytes);
        if (returned != NULL) *returned = offset + nameBytes;
        return TRUE;
    }
    if (code == IOCTL_NDISUIO_QUERY_OID_VALUE) {
        if (in == NULL || inSize < sizeof(NDISUIO_QUERY_OID) || out == NULL ||
            outSize < sizeof(NDISUIO_QUERY_OID))
            return Fail(ERROR_INVALID_PARAMETER);
        NDISUIO_QUERY_OID query;
        CopyMemory(&query, in, sizeof(query));
        // Only the physical medium is answered. The query comes back as sent, with its Data
        // holding the binding's medium.
        if (query.Oid != OID_GEN_PHYSICAL_MEDIUM) return Fail(ERROR_NOT_SUPPORTED);
        ScriptedNic* nic = FindNic(query.ptcDeviceName);
        if (nic == NULL) return Fail(ERROR_FILE_NOT_FOUND);
        ULONG medium = nic->medium;
        CopyMemory(query.Data, &medium, sizeof(medium));
        CopyMemory(out, &query, sizeof(query));
        if (returned != NULL) *returned = sizeof(NDISUIO_QUERY_OID);
        return TRUE;
    }
    if (code == IOCTL_NDISUIO_NIC_STATISTICS) {
        if (out == NULL || outSize < sizeof(NIC_STATISTICS)) return Fail(ERROR_INVALID_PARAMETER);
        NIC_STATISTICS stats;
        // The request's size and device name come in the output buffer itself, so they are read
        // from it before the reply overwrites it.
        CopyMemory(&stats, out, sizeof(stats));
        if (stats.Size != sizeof(NIC_STATISTICS)) return Fail(ERROR_INVALID_PARAMETER);
        ScriptedNic* nic = FindNic(stats.ptcDeviceName);
        if (nic == NULL) return Fail(ERROR_FILE_NOT_FOUND);
        NIC_STATISTICS reply;
        ZeroMemory(&reply, sizeof(reply));
        reply.Size = stats.Size;
        reply.ptcDeviceName = stats.ptcDeviceName;
        reply.DeviceState = 1;
        reply.MediaState = nic->connected ? MEDIA_STATE_CONNECTED : MEDIA_STATE_DISCONNECTED;
        reply.PhysicalMediaType = nic->medium;
        reply.LinkSpeed = nic->linkSpeed;
        reply.PacketsSent = nic->packetsSent;
        reply.PacketsReceived = nic->packetsReceived;
        CopyMemory(out, &reply, sizeof(reply));
        if (returned != NULL) *returned = sizeof(NIC_STATISTICS);
        return TRUE;
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI ScriptedCloseHandle(HANDLE handle) {
    // The pseudo handle never reaches the real CloseHandle, so closing it always succeeds and it
    // can be opened again at any time.
    if (handle == kDriver) return TRUE;
    return CloseHandle(handle);
}
