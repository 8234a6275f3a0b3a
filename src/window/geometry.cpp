// window: the geometry step of validation: window size and positions fitted to the screen.
#include "window/meter_window.h"
#include "base/wrapping.h"

void MeterWindow::ValidateSettings() {
    LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
    LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
    LONG shortSide = screenWidth < screenHeight ? screenWidth : screenHeight;
    LONG longSide = screenWidth < screenHeight ? screenHeight : screenWidth;
    // A screen that reports no size still leaves a window of one pixel.
    if (shortSide < 1) shortSide = 1;
    if (longSide < 1) longSide = 1;

    // The height too is bounded by the short side: the window must fit either way up.
    width = ClampLong(width, 1, shortSide);
    height = ClampLong(height, 1, shortSide);

    // Each pair is bounded by the screen of its own orientation; nothing raises a
    // position, so a negative one stays.
    if (left > shortSide - width) left = shortSide - width;
    if (top > longSide - height) top = longSide - height;
    if (leftHorizontal > longSide - width) leftHorizontal = longSide - width;
    if (topHorizontal > shortSide - height) topHorizontal = shortSide - height;
}
