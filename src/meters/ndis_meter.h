// meters: the NDIS meter: wireless-LAN packet rates as bars, link speed as the line.
// Its rates are in packets per second.
#ifndef VANTLOW_METERS_NDIS_METER_H
#define VANTLOW_METERS_NDIS_METER_H

#include "graph/dual_graph_meter.h"

class NdisMeter : public DualGraphMeter {
public:
    enum { AdapterNameUnits = 256, BindingBufferBytes = 2048 };

    NdisMeter();
    virtual LONG OnInitDialog(HWND window);
    virtual LONG OnDestroy(HWND window);
    virtual LONG OnClick(HWND window, POINT point);
    virtual ~NdisMeter();
    virtual LONG Sample(LONG* level, LONG* secondLevel, LONG wantPlot, LONG* plotValue);
    virtual void DescribeFigures(WCHAR* text, int units);

    // With `device` open: the first wireless-LAN binding, by index, into adapterName.
    LONG FindWirelessAdapter();
    // The device name of the binding record at the start of a BindingBufferBytes buffer,
    // into `name` (nameUnits with the terminator). False when the name does not lie wholly
    // inside the buffer after the record, is empty, or does not fit.
    static BOOL BindingDeviceName(const BYTE* buffer, WCHAR* name, size_t nameUnits);

    HANDLE device;
    WCHAR adapterName[AdapterNameUnits];
    DWORD prevTick;
    HREGNOTIFY networkNotify;
    // The adapter whose counts prevPacketsSent and prevPacketsReceived hold (empty while
    // none): a sample of another adapter starts afresh instead of mixing counters.
    WCHAR countedAdapter[AdapterNameUnits];
    // The link speed of the last good sample, in units of 100 bit/s.
    DWORD linkSpeed;

private:
    LONG EndWithoutData();
};

#endif  // VANTLOW_METERS_NDIS_METER_H
