// meters: the CPU meter: load as the bar, free memory as the line, memory box on a tap.
#ifndef VANTLOW_METERS_CPU_METER_H
#define VANTLOW_METERS_CPU_METER_H

#include "graph/graph_meter.h"

class CpuMeter : public GraphMeter {
public:
    CpuMeter();
    virtual LONG OnClick(HWND window, POINT point);
    virtual ~CpuMeter();
    virtual LONG Sample(LONG* level, LONG* secondLevel, LONG wantPlot, LONG* plotValue);
    virtual void DescribeFigures(WCHAR* text, int units);

    // Orders the free-memory band, then the graph's own validation.
    void ValidateSettings();

    // The free-memory percentages drawn at the bottom and at the top of the graph.
    LONG freeMemoryMin;
    LONG freeMemoryMax;
    DWORD prevTick;
    DWORD prevIdle;
    // The load of the last sample, in percent.
    LONG load;
};

#endif  // VANTLOW_METERS_CPU_METER_H
