// graph: the two-bar graph meter of the connection meters.
#ifndef VANTLOW_GRAPH_DUAL_GRAPH_METER_H
#define VANTLOW_GRAPH_DUAL_GRAPH_METER_H

#include "graph/graph_meter.h"

class DualGraphMeter : public GraphMeter {
public:
    DualGraphMeter();
    // The dual-bar step: transmit bar in barColors[0], receive bar in barColors[1].
    virtual LONG OnTimer(HWND window, WPARAM timerId);
    virtual ~DualGraphMeter();

    // The window is hidden for lack of data.
    LONG hidden;
};

#endif  // VANTLOW_GRAPH_DUAL_GRAPH_METER_H
