// app: the settings copied into each meter at startup, each field from its own key.
#include "app/startup.h"

#include "settings/settings.h"

// The settings of one connection meter: its group's keys without the group's prefix (the
// RAS instance of the list only names them here).
#define CONNECTION_FIELD(prefix, name, value, radix) LONG name;
struct ConnectionSettings {
    SETTINGS_CONNECTION_KEYS(CONNECTION_FIELD, RAS_)
};
#undef CONNECTION_FIELD

// The group of settings whose keys begin with `prefix`.
#define CONNECTION_VALUE(prefix, name, value, radix) values.name = Settings.prefix##name;
static ConnectionSettings RasSettings() {
    ConnectionSettings values;
    SETTINGS_CONNECTION_KEYS(CONNECTION_VALUE, RAS_)
    return values;
}

static ConnectionSettings NdisSettings() {
    ConnectionSettings values;
    SETTINGS_CONNECTION_KEYS(CONNECTION_VALUE, NDIS_)
    return values;
}
#undef CONNECTION_VALUE

// The keys every meter has, named alike in every group: the CPU meter's are the general
// keys (`group` is the whole record), a connection meter's its group's without the prefix.
template <class Group>
static void CopyWindowSettings(GraphMeter* meter, const Group& group, LONG timerId) {
    meter->left = group.WindowLeft;
    meter->top = group.WindowTop;
    meter->leftHorizontal = group.WindowLeftHorizontal;
    meter->topHorizontal = group.WindowTopHorizontal;
    meter->width = group.WindowWidth;
    meter->height = group.WindowHeight;
    meter->barWidth = group.BarWidth;
    meter->timerInterval = group.TimerInterval;
    meter->timerId = timerId;
    meter->colorBG = (COLORREF)group.ColorBG;
}

void CopySettings(CpuMeter* meter) {
    CopyWindowSettings(meter, Settings, 123);
    meter->barColors[0] = (COLORREF)Settings.ColorBar0;
    meter->barColors[1] = (COLORREF)Settings.ColorBar50;
    meter->barColors[2] = (COLORREF)Settings.ColorBar100;
    meter->gradation = Settings.Gradation;
    meter->fillBar = Settings.FillBar;
    meter->plot = Settings.PlotFreeMemory;
    meter->plotColor = (COLORREF)Settings.ColorFreeMemory;
    meter->freeMemoryMin = Settings.FreeMemoryMin;
    meter->freeMemoryMax = Settings.FreeMemoryMax;
}

void CopyConnectionSettings(DualGraphMeter* meter, ConnectionGroup group) {
    const ConnectionSettings values = group == RasGroup ? RasSettings() : NdisSettings();
    CopyWindowSettings(meter, values, group == RasGroup ? 124 : 125);
    meter->barColors[0] = (COLORREF)values.ColorBarTransmitted;
    meter->barColors[1] = (COLORREF)values.ColorBarReceived;
    meter->barColors[2] = 0;
    // The two-bar step uses neither; these pick the small level table over a strip.
    meter->gradation = 0;
    meter->fillBar = 0;
    meter->plot = values.PlotRFStrength;
    meter->plotColor = (COLORREF)values.ColorRFStrength;
    meter->transmittedMax = values.TransmittedMax;
    meter->receivedMax = values.ReceivedMax;
}

void CopySettings(RasMeter* meter) { CopyConnectionSettings(meter, RasGroup); }

void CopySettings(NdisMeter* meter) { CopyConnectionSettings(meter, NdisGroup); }
