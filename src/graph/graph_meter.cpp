// graph: GraphMeter's resources, paint, erase, timer, and the bar step of validation.
#include "graph/graph_meter.h"

void FillOpaque(HDC surface, COLORREF color, const RECT& rect) {
    SetBkColor(surface, color);
    ExtTextOutW(surface, 0, 0, ETO_OPAQUE, &rect, NULL, 0, NULL);
}

GraphMeter::GraphMeter()
    : lastPlotY(-1),
      levelColors(NULL),
      graphDC(NULL),
      graphBitmap(NULL),
      oldGraphBitmap(NULL),
      gradientDC(NULL),
      gradientBitmap(NULL),
      oldGradientBitmap(NULL),
      plotPen(NULL),
      oldPen(NULL),
      barWidth(1),
      scrollWidth(0),
      colorBG(0),
      gradation(0),
      fillBar(0),
      plot(0),
      plotColor(0) {
    barColors[0] = 0;
    barColors[1] = 0;
    barColors[2] = 0;
}

GraphMeter::~GraphMeter() {}

void GraphMeter::ValidateSettings() {
    MeterWindow::ValidateSettings();
    LONG bar = barWidth < 1 ? 1 : barWidth;
    if (bar >= width) {
        // The whole window is one column: nothing scrolls.
        barWidth = width;
        scrollWidth = 0;
    } else {
        barWidth = bar;
        scrollWidth = width - bar;
    }
}

LONG GraphMeter::OnInitDialog(HWND window) {
    CreateGraphResources(window);
    SetTimer(window, (UINT_PTR)timerId, (UINT)timerInterval, NULL);
    return MeterWindow::OnInitDialog(window);
}

LONG GraphMeter::OnDestroy(HWND window) {
    KillTimer(window, (UINT_PTR)timerId);
    ReleaseGraphResources();
    // Any meter window that goes ends the program's message loop.
    PostQuitMessage(0);
    return 1;
}

LONG GraphMeter::OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    // The whole graph is copied whatever part is invalid: it is only a few pixels.
    if (context != NULL && graphDC != NULL)
        BitBlt(context, 0, 0, width, height, graphDC, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
    return 1;
}

LONG GraphMeter::OnEraseBackground(HDC) {
    // The paint covers the whole window; erasing first would only flicker.
    return 1;
}

void GraphMeter::CreateGraphResources(HWND window) {
    HDC windowDC = GetDC(window);

    graphDC = CreateCompatibleDC(windowDC);
    // Made from the window's context: a bitmap made from a fresh memory surface would be
    // monochrome.
    graphBitmap = CreateCompatibleBitmap(windowDC, width, height);
    if (graphDC != NULL && graphBitmap != NULL) {
        oldGraphBitmap = SelectObject(graphDC, graphBitmap);
    } else {
        // Without a surface every tick does nothing.
        if (graphBitmap != NULL) DeleteObject(graphBitmap);
        if (graphDC != NULL) DeleteDC(graphDC);
        graphBitmap = NULL;
        graphDC = NULL;
    }

    if (gradation != 0 && fillBar == 0) {
        gradientDC = CreateCompatibleDC(windowDC);
        gradientBitmap = CreateCompatibleBitmap(windowDC, barWidth, height);
        if (gradientDC != NULL && gradientBitmap != NULL) {
            oldGradientBitmap = SelectObject(gradientDC, gradientBitmap);
        } else {
            if (gradientBitmap != NULL) DeleteObject(gradientBitmap);
            if (gradientDC != NULL) DeleteDC(gradientDC);
            gradientBitmap = NULL;
            gradientDC = NULL;
        }
    } else {
        levelColors = (COLORREF*)LocalAlloc(LMEM_FIXED, LevelCount * sizeof(COLORREF));
    }

    ReleaseDC(window, windowDC);

    if (graphDC != NULL) {
        RECT all;
        all.left = 0;
        all.top = 0;
        all.right = width;
        all.bottom = height;
        FillOpaque(graphDC, colorBG, all);
    }

    if (gradientDC != NULL)
        DrawGradientStrip();
    else if (levelColors != NULL)
        FillLevelTable();

    if (plot != 0 && graphDC != NULL) {
        plotPen = CreatePen(PS_SOLID, 1, plotColor);
        // The pen stays selected for the window's life: every line on the graph is plot.
        if (plotPen != NULL) oldPen = SelectObject(graphDC, plotPen);
    }
}

void GraphMeter::ReleaseGraphResources() {
    // Each object goes only after what it replaced is selected back.
    if (plotPen != NULL) {
        if (graphDC != NULL) SelectObject(graphDC, oldPen);
        DeleteObject(plotPen);
        plotPen = NULL;
    }
    if (gradientDC != NULL) {
        SelectObject(gradientDC, oldGradientBitmap);
        DeleteObject(gradientBitmap);
        DeleteDC(gradientDC);
        gradientBitmap = NULL;
        gradientDC = NULL;
    }
    if (graphDC != NULL) {
        SelectObject(graphDC, oldGraphBitmap);
        DeleteObject(graphBitmap);
        DeleteDC(graphDC);
        graphBitmap = NULL;
        graphDC = NULL;
    }
    if (levelColors != NULL) {
        LocalFree(levelColors);
        levelColors = NULL;
    }
}

void GraphMeter::ScrollGraph() {
    if (scrollWidth != 0)
        BitBlt(graphDC, 0, 0, scrollWidth, height, graphDC, barWidth, 0, SRCCOPY);
}

void GraphMeter::FillColumn(LONG rowTop, LONG rowBottom, COLORREF color) {
    RECT band;
    band.left = scrollWidth;
    band.top = rowTop;
    band.right = scrollWidth + barWidth;
    band.bottom = rowBottom;
    FillOpaque(graphDC, color, band);
}
