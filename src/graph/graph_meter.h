// graph: graph meters: an off-screen scrolling bar graph drawn one column per tick.
#ifndef VANTLOW_GRAPH_GRAPH_METER_H
#define VANTLOW_GRAPH_GRAPH_METER_H

#include "window/meter_window.h"

// Fills a rectangle (left and top edges included) with one colour, through the opaque
// background of an empty text output.
void FillOpaque(HDC surface, COLORREF color, const RECT& rect);

class GraphMeter : public MeterWindow {
public:
    enum { LevelCount = 101 };

    GraphMeter();

    virtual LONG OnInitDialog(HWND window);
    virtual LONG OnDestroy(HWND window);
    virtual LONG OnPaint(HWND window);
    virtual LONG OnEraseBackground(HDC context);
    // The single-bar step.
    virtual LONG OnTimer(HWND window, WPARAM timerId);
    virtual ~GraphMeter();
    // Non-zero when a measurement was taken; then `level` (and `secondLevel` for two-bar
    // meters) hold 0..100 and, when `wantPlot` is set, `plotValue` a percentage.
    virtual LONG Sample(LONG* level, LONG* secondLevel, LONG wantPlot, LONG* plotValue) = 0;
    // The graph as an icon, for a PC's notification area (graph/graph_icon.cpp).
    virtual HICON CreateMeterIcon();
    // The graph starts afresh at the new small-icon size.
    virtual void OnIconSizeChanged();

    // Geometry, then the bar width fitted into the window width.
    void ValidateSettings();

    void CreateGraphResources(HWND window);
    void ReleaseGraphResources();
    // The colour at position a of a scale of n positions counted from the 100 % end.
    COLORREF LevelColor(LONG a, LONG n) const;
    void FillLevelTable();
    void DrawGradientStrip();
    // Extends the plot line to `value` percent across the newest column.
    void DrawPlotSegment(LONG value, LONG left, LONG right);

    LONG lastPlotY;
    COLORREF* levelColors;
    HDC graphDC;
    HBITMAP graphBitmap;
    HGDIOBJ oldGraphBitmap;
    HDC gradientDC;
    HBITMAP gradientBitmap;
    HGDIOBJ oldGradientBitmap;
    HPEN plotPen;
    HGDIOBJ oldPen;
    LONG barWidth;
    LONG scrollWidth;
    COLORREF colorBG;
    COLORREF barColors[3];
    LONG gradation;
    LONG fillBar;
    LONG plot;
    COLORREF plotColor;

protected:
    // Moves the graph left by one bar; the newest column keeps its old pixels.
    void ScrollGraph();
    // Fills rows top..bottom-1 of the newest column.
    void FillColumn(LONG rowTop, LONG rowBottom, COLORREF color);
};

#endif  // VANTLOW_GRAPH_GRAPH_METER_H
