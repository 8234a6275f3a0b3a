// graph: the three-stop level colour scale, as a table by percent or a strip by row.
#include "graph/graph_meter.h"

COLORREF GraphMeter::LevelColor(LONG a, LONG n) const {
    LONG half = n / 2;
    // A scale of one position has no length to blend over: it is all the 100 % end.
    if (half <= 0) return barColors[2] & 0x00FFFFFF;
    if (a < 0) a = 0;
    if (a > 2 * half) a = 2 * half;

    COLORREF from;
    COLORREF to;
    DWORD fromWeight;
    DWORD toWeight;
    if (a <= half) {
        from = barColors[2];
        fromWeight = (DWORD)(half - a);
        to = barColors[1];
        toWeight = (DWORD)a;
    } else {
        from = barColors[1];
        fromWeight = (DWORD)(2 * half - a);
        to = barColors[0];
        toWeight = (DWORD)(a - half);
    }

    COLORREF color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        DWORD fromChannel = (from >> shift) & 0xFF;
        DWORD toChannel = (to >> shift) & 0xFF;
        DWORD channel = (fromChannel * fromWeight + toChannel * toWeight) / (DWORD)half;
        color |= (channel & 0xFF) << shift;
    }
    return color;
}

void GraphMeter::FillLevelTable() {
    for (LONG i = 0; i < LevelCount; ++i) levelColors[i] = LevelColor(100 - i, 100);
}

void GraphMeter::DrawGradientStrip() {
    for (LONG y = 0; y < height; ++y) {
        HPEN pen = CreatePen(PS_SOLID, 1, LevelColor(y, height));
        if (pen == NULL) continue;
        HGDIOBJ previous = SelectObject(gradientDC, pen);
        // A line leaves out its end point, so this is x = 0 to barWidth - 1: the row.
        MoveToEx(gradientDC, 0, y, NULL);
        LineTo(gradientDC, barWidth, y);
        SelectObject(gradientDC, previous);
        DeleteObject(pen);
    }
}
