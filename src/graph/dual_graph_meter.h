// graph: the two-bar graph meter of the connection meters.
#ifndef VANTLOW_GRAPH_DUAL_GRAPH_METER_H
#define VANTLOW_GRAPH_DUAL_GRAPH_METER_H

#include "graph/graph_meter.h"

class DualGraphMeter : public GraphMeter {
public:
    // `limit`: the largest maximum either bar may be given, in the meter's own unit.
    explicit DualGraphMeter(LONG limit);
    // The dual-bar step: transmit bar in barColors[0], receive bar in barColors[1].
    virtual LONG OnTimer(HWND window, WPARAM timerId);
    virtual ~DualGraphMeter();

    // Holds both maxima within 1..maxLimit, then the graph's own validation.
    void ValidateSettings();

    // The rates drawn as full bars.
    LONG transmittedMax;
    LONG receivedMax;
    LONG maxLimit;
    // The window is hidden for lack of data.
    LONG hidden;
    // The next good sample reports both levels as 0: set at construction and by every
    // outcome without data that should start the rates afresh.
    LONG firstSample;
    // The rates of the last good sample, in the meter's own unit.
    LONG transmittedRate;
    LONG receivedRate;

protected:
    // The end of a good sample of a meter that counts what a source (a connection, an
    // adapter) has moved: when `newSource` the counts just taken are that source's first,
    // so no rate is known yet; the first good sample reports both levels as 0.
    void EndGoodSample(BOOL newSource, LONG* transmitLevel, LONG* receiveLevel);
};

#endif  // VANTLOW_GRAPH_DUAL_GRAPH_METER_H
