// graph: the dual-bar step: two overlapping bars per tick, hidden while there is no data.
#include "graph/dual_graph_meter.h"

#include "base/wrapping.h"

DualGraphMeter::DualGraphMeter(LONG limit)
    : transmittedMax(32),
      receivedMax(64),
      maxLimit(limit),
      hidden(TRUE),
      firstSample(TRUE),
      transmittedRate(0),
      receivedRate(0) {}

DualGraphMeter::~DualGraphMeter() {}

void DualGraphMeter::ValidateSettings() {
    transmittedMax = ClampLong(transmittedMax, 1, maxLimit);
    receivedMax = ClampLong(receivedMax, 1, maxLimit);
    GraphMeter::ValidateSettings();
}

void DualGraphMeter::EndGoodSample(BOOL newSource, LONG* transmitLevel, LONG* receiveLevel) {
    if (newSource) {
        // The previous counts belong to another source (or to none): this sample only
        // takes the counts.
        transmittedRate = 0;
        receivedRate = 0;
        firstSample = TRUE;
    }
    if (firstSample) {
        firstSample = FALSE;
        *transmitLevel = 0;
        *receiveLevel = 0;
    }
}

LONG DualGraphMeter::OnTimer(HWND window, WPARAM) {
    if (graphDC == NULL) return 1;

    LONG level = 0;
    LONG secondLevel = 0;
    LONG plotValue = 0;
    if (Sample(&level, &secondLevel, plot, &plotValue) == 0) {
        // Nothing to measure: out of sight, and the graph waits unchanged for the data.
        ShowMeter(FALSE);
        hidden = TRUE;
        return 1;
    }
    if (hidden) {
        ShowMeter(TRUE);
        hidden = FALSE;
    }

    ScrollGraph();

    LONG transmitTop = RowOfPercent(height, ClampLong(level, 0, 100));
    LONG receiveTop = RowOfPercent(height, ClampLong(secondLevel, 0, 100));
    // The band between the tops takes the taller bar's colour, the band below both the
    // shorter one's; tops on the same row leave the transmit colour below it.
    if (transmitTop >= receiveTop) {
        FillColumn(0, receiveTop, colorBG);
        FillColumn(receiveTop, transmitTop, barColors[1]);
        FillColumn(transmitTop, height, barColors[0]);
    } else {
        FillColumn(0, transmitTop, colorBG);
        FillColumn(transmitTop, receiveTop, barColors[0]);
        FillColumn(receiveTop, height, barColors[1]);
    }

    if (plot != 0) DrawPlotSegment(plotValue, scrollWidth, scrollWidth + barWidth);

    InvalidateRect(window, NULL, TRUE);
    RefreshNotifyIcon();
    return 1;
}
