// meters: the RAS meter: data connection throughput as bars, signal strength as the line.
// Its rates are in bits per second.
#ifndef VANTLOW_METERS_RAS_METER_H
#define VANTLOW_METERS_RAS_METER_H

#include "graph/dual_graph_meter.h"

class RasMeter : public DualGraphMeter {
public:
    RasMeter();
    virtual LONG OnInitDialog(HWND window);
    virtual LONG OnDestroy(HWND window);
    virtual LONG OnClick(HWND window, POINT point);
    virtual ~RasMeter();
    virtual LONG Sample(LONG* level, LONG* secondLevel, LONG wantPlot, LONG* plotValue);
    virtual void DescribeFigures(WCHAR* text, int units);

    HREGNOTIFY rfStrengthNotify;
    HREGNOTIFY modemNotify;
    HREGNOTIFY cellularNotify;
    DWORD prevTick;
    // The connection measured by the last good sample: the target of a hang-up.
    HRASCONN connection;
    DWORD prevReceived;
    DWORD prevTransmitted;
    // The connection whose byte counts prevReceived and prevTransmitted hold (null while
    // none): a sample of another connection starts afresh instead of mixing counters.
    HRASCONN countedConnection;

private:
    // Fills `record` with the first usable connection (not the USB link). False when
    // there is none.
    BOOL FindConnection(RASCONN* record);
    // No connection measured: the next good sample starts afresh, and there is nothing
    // to hang up.
    LONG EndWithoutData();
};

#endif  // VANTLOW_METERS_RAS_METER_H
