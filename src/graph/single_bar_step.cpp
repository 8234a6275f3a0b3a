// graph: the per-tick step of a single-bar meter, and the plot line of every graph meter.
#include "base/wrapping.h"
#include "graph/graph_meter.h"

LONG GraphMeter::OnTimer(HWND window, WPARAM) {
    if (graphDC == NULL) return 1;
    // Without the level table (its allocation failed) and without the strip there is no
    // colour to draw with: the meter draws nothing.
    if (levelColors == NULL && gradientDC == NULL) return 1;

    ScrollGraph();

    LONG level = 0;
    LONG secondLevel = 0;
    LONG plotValue = 0;
    if (Sample(&level, &secondLevel, plot, &plotValue) == 0) return 1;
    // The level indexes the 101-entry table; never read outside it.
    level = ClampLong(level, 0, 100);

    // The strip exists only for gradient bars; otherwise the table does (checked above).
    BOOL useStrip = gradientDC != NULL;

    if (fillBar != 0) {
        FillColumn(0, height, levelColors[level]);
    } else {
        LONG barTop = RowOfPercent(height, level);
        FillColumn(0, barTop, colorBG);
        if (useStrip)
            BitBlt(graphDC, scrollWidth, barTop, barWidth, height - barTop, gradientDC, 0, barTop,
                   SRCCOPY);
        else
            FillColumn(barTop, height, levelColors[level]);
    }

    if (plot != 0) DrawPlotSegment(plotValue, scrollWidth, scrollWidth + barWidth);

    InvalidateRect(window, NULL, TRUE);
    RefreshNotifyIcon();
    return 1;
}

void GraphMeter::DrawPlotSegment(LONG value, LONG left, LONG right) {
    LONG y = RowOfPercent(height, value);
    if (lastPlotY != -1) {
        // The previous point was scrolled to left - 1; the first line leaves out its end
        // point, which the second one paints.
        MoveToEx(graphDC, left - 1, lastPlotY, NULL);
        LineTo(graphDC, right - 1, y);
        LineTo(graphDC, right, y);
    }
    lastPlotY = y;
}
