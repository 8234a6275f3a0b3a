// meters: CpuMeter's sampler, validation and memory box.
#include "meters/cpu_meter.h"

#include "base/bytes.h"
#include "base/wrapping.h"
#include "window/caption.h"

// The counters are read here so that the first sample measures the load since the meter
// started rather than since the device did.
CpuMeter::CpuMeter() : freeMemoryMin(25), freeMemoryMax(75), load(0) {
    boxMenuEntry = TEXT("Memory and storage...");
    prevTick = GetTickCount();
    prevIdle = GetIdleTime();
}

CpuMeter::~CpuMeter() {}

LONG CpuMeter::Sample(LONG* level, LONG*, LONG wantPlot, LONG* plotValue) {
    DWORD tick = GetTickCount();
    DWORD idle = GetIdleTime();
    if (tick == prevTick) return 0;

    // Counters wrap: differences, product and quotient are taken modulo 2^32.
    DWORD idleShare = ((idle - prevIdle) * 100) / (tick - prevTick);
    // An idle share of 100 % or more (an idle counter running ahead) is no load.
    *level = idleShare >= 100 ? 0 : (LONG)(100 - idleShare);
    prevTick = tick;
    prevIdle = idle;
    load = *level;

    if (wantPlot == 0) return 1;

    MEMORYSTATUS memory;
    ZeroBytes(&memory, sizeof(memory));
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    LONG band = freeMemoryMax - freeMemoryMin;
    if (band < 1) band = 1;
    // Free percentage (100 - load) placed in the band from freeMemoryMin to freeMemoryMax.
    LONG freeShare = WrapSub(WrapSub(100, freeMemoryMin), WrapToLong(memory.dwMemoryLoad));
    *plotValue = ClampLong(WrapDiv(WrapMul(freeShare, 100), band), 0, 100);
    return 1;
}

void CpuMeter::ValidateSettings() {
    freeMemoryMin = ClampLong(freeMemoryMin, 0, 100);
    freeMemoryMax = ClampLong(freeMemoryMax, 0, 100);
    if (freeMemoryMin > freeMemoryMax) {
        LONG swap = freeMemoryMin;
        freeMemoryMin = freeMemoryMax;
        freeMemoryMax = swap;
    }
    // An empty band would divide by zero: use the whole scale.
    if (freeMemoryMin == freeMemoryMax) {
        freeMemoryMin = 0;
        freeMemoryMax = 100;
    }
    GraphMeter::ValidateSettings();
}

void CpuMeter::DescribeFigures(WCHAR* text, int units) {
    MEMORYSTATUS memory;
    ZeroBytes(&memory, sizeof(memory));
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    swprintf(text, (size_t)units, TEXT("CPU %d%%\nFree memory %.1lf MB"), (int)load,
             (double)memory.dwAvailPhys / 1048576.0);
}

LONG CpuMeter::OnClick(HWND window, POINT) {
    MEMORYSTATUS memory;
    ZeroBytes(&memory, sizeof(memory));
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    // The store's figures are 64-bit: a store past 4 GiB shows as it is.
    ULARGE_INTEGER storeFree;
    ULARGE_INTEGER storeTotal;
    storeFree.QuadPart = 0;
    storeTotal.QuadPart = 0;
    if (!GetDiskFreeSpaceExW(NULL, &storeFree, &storeTotal, NULL)) {
        storeFree.QuadPart = 0;
        storeTotal.QuadPart = 0;
    }

    // "MB" is 2^20 bytes. The sizes are converted whole, so more than 4 GiB shows right.
    const double megabyte = 1.0 / 1048576.0;
    WCHAR text[256];
    text[0] = 0;
    swprintf(text, 256,
             TEXT("Memory Free   : %.1lfMB\nMemory Total  : %.1lfMB\n")
                 TEXT("Storage Free  : %.1lfMB\nStorage Total : %.1lfMB\n"),
             (double)memory.dwAvailPhys * megabyte, (double)memory.dwTotalPhys * megabyte,
             (double)storeFree.QuadPart * megabyte, (double)storeTotal.QuadPart * megabyte);
    MessageBoxW(window, text, VANTLOW_CAPTION, MB_OK);
    return 1;
}
