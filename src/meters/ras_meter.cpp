// meters: RasMeter's registry watches, sampler, validation and rates box with hang-up.
#include "meters/ras_meter.h"

#include "base/bytes.h"
#include "base/wrapping.h"
#include "meters/connection_state.h"
#include "window/caption.h"

// RAS's own error code (raserror.h), which not every Windows header set brings along.
#ifndef ERROR_BUFFER_TOO_SMALL
#define ERROR_BUFFER_TOO_SMALL 603
#endif

// Entries of the USB link to the desktop begin with this and are never measured.
static const WCHAR kUsbLinkPrefix[] = TEXT("`USB");
// Most connection records ever asked for when the first buffer is too small: bounds the
// allocation whatever count the service reports.
static const DWORD kMaxConnectionRecords = 64;

static const WCHAR kModemKey[] = TEXT("System\\State\\Connections\\Modem");
static const WCHAR kCellularKey[] = TEXT("System\\State\\Connections\\Cellular");
static const WCHAR kPhoneKey[] = TEXT("Software\\Sharp\\ShPhoneLib");
static const WCHAR kCountValue[] = TEXT("Count");
static const WCHAR kRfStrengthValue[] = TEXT("RFStrength");

// The maxima are in kbit/s.
RasMeter::RasMeter()
    : DualGraphMeter(10000),
      rfStrengthNotify(NULL),
      modemNotify(NULL),
      cellularNotify(NULL),
      prevTick(GetTickCount()),
      connection(NULL),
      prevReceived(0),
      prevTransmitted(0),
      countedConnection(NULL) {
    boxMenuEntry = TEXT("Rates and hang-up...");
}

RasMeter::~RasMeter() {}

LONG RasMeter::OnInitDialog(HWND window) {
    if (RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kModemKey, kCountValue, ModemCountChanged, 0,
                               NULL, &modemNotify) != S_OK)
        modemNotify = NULL;
    modemCount = WrapToLong(ReadRegistryDword(HKEY_LOCAL_MACHINE, kModemKey, kCountValue));

    if (RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kCellularKey, kCountValue,
                               CellularCountChanged, 0, NULL, &cellularNotify) != S_OK)
        cellularNotify = NULL;
    cellularCount = WrapToLong(ReadRegistryDword(HKEY_LOCAL_MACHINE, kCellularKey, kCountValue));

    if (plot != 0) {
        // Without a watch on the signal strength the line could not follow it: no plot.
        if (RegistryNotifyCallback(HKEY_CURRENT_USER, kPhoneKey, kRfStrengthValue,
                                   RfStrengthChanged, 0, NULL, &rfStrengthNotify) != S_OK) {
            rfStrengthNotify = NULL;
            plot = 0;
        } else {
            rfStrength = RfStrengthPercent(
                ReadRegistryDword(HKEY_CURRENT_USER, kPhoneKey, kRfStrengthValue));
        }
    }
    return GraphMeter::OnInitDialog(window);
}

LONG RasMeter::OnDestroy(HWND window) {
    if (rfStrengthNotify != NULL) {
        RegistryCloseNotification(rfStrengthNotify);
        rfStrengthNotify = NULL;
    }
    if (cellularNotify != NULL) {
        RegistryCloseNotification(cellularNotify);
        cellularNotify = NULL;
    }
    if (modemNotify != NULL) {
        RegistryCloseNotification(modemNotify);
        modemNotify = NULL;
    }
    return GraphMeter::OnDestroy(window);
}

BOOL RasMeter::FindConnection(RASCONN* found) {
    // Cleared first, so that no record the service did not write is ever looked at.
    // sizeof(RASCONN) is 52 bytes on the handset; the pointer-sized handle makes it larger
    // on a 64-bit host.
    RASCONN twoRecords[2];
    ZeroBytes(twoRecords, sizeof(twoRecords));
    twoRecords[0].dwSize = sizeof(RASCONN);
    RASCONN* records = twoRecords;
    DWORD capacity = 2;
    DWORD bufferSize = sizeof(twoRecords);
    DWORD count = 0;
    DWORD result = RasEnumConnections(records, &bufferSize, &count);

    // More connections than two: ask again with room for all of them.
    RASCONN* allocated = NULL;
    if (result == ERROR_BUFFER_TOO_SMALL) {
        DWORD wanted = count;
        if (bufferSize / sizeof(RASCONN) > wanted) wanted = bufferSize / sizeof(RASCONN);
        if (wanted > kMaxConnectionRecords) wanted = kMaxConnectionRecords;
        if (wanted > capacity)
            allocated = (RASCONN*)LocalAlloc(LMEM_FIXED, wanted * sizeof(RASCONN));
        if (allocated != NULL) {
            ZeroBytes(allocated, wanted * sizeof(RASCONN));
            allocated[0].dwSize = sizeof(RASCONN);
            records = allocated;
            capacity = wanted;
            bufferSize = wanted * sizeof(RASCONN);
            count = 0;
            result = RasEnumConnections(records, &bufferSize, &count);
        }
    }

    BOOL haveOne = FALSE;
    if (result == 0) {
        DWORD returned = count < capacity ? count : capacity;
        for (DWORD i = 0; i < returned && !haveOne; ++i) {
            // At most four units are compared, so a shorter name never matches.
            if (wcsncmp(records[i].szEntryName, kUsbLinkPrefix, 4) != 0) {
                *found = records[i];
                haveOne = TRUE;
            }
        }
    }
    if (allocated != NULL) LocalFree(allocated);
    return haveOne;
}

// A rate in bit/s as a percentage of a maximum in kbit/s (1000 bit/s), held in 0..100.
static LONG LevelOfRate(LONG rate, LONG maximum) {
    if (maximum < 1) maximum = 1;
    LONG percent = WrapDiv(WrapDiv(WrapMul(rate, 100), maximum), 1000);
    return ClampLong(percent, 0, 100);
}

// A byte-count difference over `elapsed` milliseconds, as bits per second: the counters
// wrap, so the difference and the product are taken modulo 2^32.
static LONG BitRate(DWORD difference, DWORD elapsed) {
    return WrapToLong((difference * 8000) / elapsed);
}

LONG RasMeter::EndWithoutData() {
    firstSample = TRUE;
    connection = NULL;
    return 0;
}

LONG RasMeter::Sample(LONG* level, LONG* secondLevel, LONG, LONG* plotValue) {
    if (WrapAdd(modemCount, cellularCount) <= 0) return 0;

    DWORD tick = GetTickCount();
    if (tick == prevTick) return EndWithoutData();
    DWORD elapsed = tick - prevTick;
    prevTick = tick;

    RASCONN record;
    RAS_STATS stats;
    BOOL measured = FindConnection(&record);
    if (measured) {
        // sizeof(RAS_STATS) is 60 bytes on the handset as on a 64-bit host.
        ZeroBytes(&stats, sizeof(stats));
        stats.dwSize = sizeof(RAS_STATS);
        measured = RasGetLinkStatistics(record.hrasconn, 0, &stats) == 0;
    }
    if (!measured) return EndWithoutData();

    connection = record.hrasconn;
    DWORD sent = stats.dwBytesXmited;
    DWORD received = stats.dwBytesRcved;
    transmittedRate = BitRate(sent - prevTransmitted, elapsed);
    receivedRate = BitRate(received - prevReceived, elapsed);
    LONG transmitLevel = LevelOfRate(transmittedRate, transmittedMax);
    LONG receiveLevel = LevelOfRate(receivedRate, receivedMax);
    prevTransmitted = sent;
    prevReceived = received;

    BOOL newConnection = connection != countedConnection;
    countedConnection = connection;
    EndGoodSample(newConnection, &transmitLevel, &receiveLevel);

    *level = transmitLevel;
    *secondLevel = receiveLevel;
    *plotValue = WrapToLong(rfStrength);
    return 1;
}

void RasMeter::DescribeFigures(WCHAR* text, int units) {
    // As in the box: one "Kbps" is 1024 bit/s.
    const double kilobit = 1.0 / 1024.0;
    int written = swprintf(text, (size_t)units, TEXT("RAS send %.1lf Kbps\nReceive %.1lf Kbps"),
                           (double)transmittedRate * kilobit, (double)receivedRate * kilobit);
    // The signal is known only while its line is watched; the 0..6 bars come back
    // rounded from the percentage.
    if (plot != 0 && written > 0 && written < units)
        swprintf(text + written, (size_t)(units - written), TEXT("\nSignal %d of 6 bars"),
                 (int)((rfStrength * 6 + 50) / 100));
}

LONG RasMeter::OnClick(HWND window, POINT) {
    // One "Kbps" here is 1024 bit/s.
    const double kilobit = 1.0 / 1024.0;
    WCHAR text[256];
    text[0] = 0;
    swprintf(text, 256,
             TEXT("Transmitted : %.1lfKbps\nReceived    : %.1lfKbps\n\n\n")
                 TEXT("Do you want to disconnect RAS connection?"),
             (double)transmittedRate * kilobit, (double)receivedRate * kilobit);
    int answer = MessageBoxW(window, text, VANTLOW_CAPTION, MB_OKCANCEL);
    // The connection is read after the box has closed: the one measured last.
    if (answer == IDOK && connection != NULL) RasHangUp(connection);
    return 1;
}
