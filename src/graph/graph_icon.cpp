// graph: the graph meter's picture as an icon of the notification area, drawn at the
// small-icon size the graph itself has on a PC.
#include "graph/graph_meter.h"

#include "window/notification_area.h"

HICON GraphMeter::CreateMeterIcon() {
    if (graphDC == NULL) return NULL;
    // The icon is made from copies: the system may select the bitmaps it is given, so
    // they must not be in a context, and the graph's own stays in its one.
    HDC colorDC = CreateCompatibleDC(graphDC);
    HDC maskDC = CreateCompatibleDC(graphDC);
    // Compatible with the graph's context, the colour bitmap has the graph's colours;
    // made from the fresh mask context, the mask is monochrome.
    HBITMAP color = CreateCompatibleBitmap(graphDC, width, height);
    HBITMAP mask = maskDC != NULL ? CreateCompatibleBitmap(maskDC, width, height) : NULL;
    HICON made = NULL;
    if (colorDC != NULL && maskDC != NULL && color != NULL && mask != NULL) {
        HGDIOBJ oldColor = SelectObject(colorDC, color);
        BitBlt(colorDC, 0, 0, width, height, graphDC, 0, 0, SRCCOPY);
        SelectObject(colorDC, oldColor);
        // A mask of zeros: every pixel of the picture is shown.
        HGDIOBJ oldMask = SelectObject(maskDC, mask);
        RECT all;
        all.left = 0;
        all.top = 0;
        all.right = width;
        all.bottom = height;
        FillOpaque(maskDC, RGB(0, 0, 0), all);
        SelectObject(maskDC, oldMask);

        ICONINFO info;
        info.fIcon = TRUE;
        info.xHotspot = 0;
        info.yHotspot = 0;
        info.hbmMask = mask;
        info.hbmColor = color;
        made = CreateIconIndirect(&info);
    }
    if (mask != NULL) DeleteObject(mask);
    if (color != NULL) DeleteObject(color);
    if (maskDC != NULL) DeleteDC(maskDC);
    if (colorDC != NULL) DeleteDC(colorDC);
    return made;
}

void GraphMeter::OnIconSizeChanged() {
    if (hwnd == NULL || hwnd == METER_WINDOW_BEING_CREATED) return;
    // Drawn anew at the size, not shrunk or grown: the history starts again.
    ReleaseGraphResources();
    width = notificationArea.iconWidth;
    height = notificationArea.iconHeight;
    GraphMeter::ValidateSettings();
    lastPlotY = -1;
    CreateGraphResources(hwnd);
}
