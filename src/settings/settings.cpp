// settings: the setting values with their built-in defaults, and the key table.
#include "settings/settings.h"

// Colours are 0x00BBGGRR: red in the low byte.
SettingValues Settings = {
    // General keys.
    0,  // FixATOKProblem
    396,  // WindowLeft
    30,  // WindowTop
    714,  // WindowLeftHorizontal
    30,  // WindowTopHorizontal
    32,  // WindowWidth
    18,  // WindowHeight
    1,  // BarWidth
    2000,  // TimerInterval
    0x000000,  // ColorBG
    0x00FF00,  // ColorBar0
    0x00FFFF,  // ColorBar50
    0x0000FF,  // ColorBar100
    1,  // Gradation
    0,  // FillBar
    1,  // PlotFreeMemory
    0xFFFFFF,  // ColorFreeMemory
    25,  // FreeMemoryMin
    75,  // FreeMemoryMax
    // RAS meter.
    1,  // RAS_Enable
    394,  // RAS_WindowLeft
    30,  // RAS_WindowTop
    714,  // RAS_WindowLeftHorizontal
    30,  // RAS_WindowTopHorizontal
    16,  // RAS_WindowWidth
    18,  // RAS_WindowHeight
    1,  // RAS_BarWidth
    2000,  // RAS_TimerInterval
    0x600000,  // RAS_ColorBG
    0xFFFF00,  // RAS_ColorBarReceived
    0x0000FF,  // RAS_ColorBarTransmitted
    64,  // RAS_ReceivedMax
    32,  // RAS_TransmittedMax
    1,  // RAS_PlotRFStrength
    0xFFFFFF,  // RAS_ColorRFStrength
    // NDIS meter.
    1,  // NDIS_Enable
    394,  // NDIS_WindowLeft
    30,  // NDIS_WindowTop
    714,  // NDIS_WindowLeftHorizontal
    30,  // NDIS_WindowTopHorizontal
    16,  // NDIS_WindowWidth
    18,  // NDIS_WindowHeight
    1,  // NDIS_BarWidth
    2000,  // NDIS_TimerInterval
    0x600000,  // NDIS_ColorBG
    0xFFFF00,  // NDIS_ColorBarReceived
    0x0000FF,  // NDIS_ColorBarTransmitted
    64,  // NDIS_ReceivedMax
    32,  // NDIS_TransmittedMax
    1,  // NDIS_PlotRFStrength
    0xFFFFFF  // NDIS_ColorRFStrength
};

#define SETTING_ROW(key, radix) {TEXT(#key), &Settings.key, radix}

const SettingEntry SettingsTable[SETTINGS_KEY_COUNT + 1] = {
    SETTING_ROW(FixATOKProblem, 10),
    SETTING_ROW(WindowLeft, 10),
    SETTING_ROW(WindowTop, 10),
    SETTING_ROW(WindowLeftHorizontal, 10),
    SETTING_ROW(WindowTopHorizontal, 10),
    SETTING_ROW(WindowWidth, 10),
    SETTING_ROW(WindowHeight, 10),
    SETTING_ROW(BarWidth, 10),
    SETTING_ROW(TimerInterval, 10),
    SETTING_ROW(ColorBG, 16),
    SETTING_ROW(ColorBar0, 16),
    SETTING_ROW(ColorBar50, 16),
    SETTING_ROW(ColorBar100, 16),
    SETTING_ROW(Gradation, 10),
    SETTING_ROW(FillBar, 10),
    SETTING_ROW(PlotFreeMemory, 10),
    SETTING_ROW(ColorFreeMemory, 16),
    SETTING_ROW(FreeMemoryMin, 10),
    SETTING_ROW(FreeMemoryMax, 10),
    SETTING_ROW(RAS_Enable, 10),
    SETTING_ROW(RAS_WindowLeft, 10),
    SETTING_ROW(RAS_WindowTop, 10),
    SETTING_ROW(RAS_WindowLeftHorizontal, 10),
    SETTING_ROW(RAS_WindowTopHorizontal, 10),
    SETTING_ROW(RAS_WindowWidth, 10),
    SETTING_ROW(RAS_WindowHeight, 10),
    SETTING_ROW(RAS_BarWidth, 10),
    SETTING_ROW(RAS_TimerInterval, 10),
    SETTING_ROW(RAS_ColorBG, 16),
    SETTING_ROW(RAS_ColorBarReceived, 16),
    SETTING_ROW(RAS_ColorBarTransmitted, 16),
    SETTING_ROW(RAS_ReceivedMax, 10),
    SETTING_ROW(RAS_TransmittedMax, 10),
    SETTING_ROW(RAS_PlotRFStrength, 10),
    SETTING_ROW(RAS_ColorRFStrength, 16),
    SETTING_ROW(NDIS_Enable, 10),
    SETTING_ROW(NDIS_WindowLeft, 10),
    SETTING_ROW(NDIS_WindowTop, 10),
    SETTING_ROW(NDIS_WindowLeftHorizontal, 10),
    SETTING_ROW(NDIS_WindowTopHorizontal, 10),
    SETTING_ROW(NDIS_WindowWidth, 10),
    SETTING_ROW(NDIS_WindowHeight, 10),
    SETTING_ROW(NDIS_BarWidth, 10),
    SETTING_ROW(NDIS_TimerInterval, 10),
    SETTING_ROW(NDIS_ColorBG, 16),
    SETTING_ROW(NDIS_ColorBarReceived, 16),
    SETTING_ROW(NDIS_ColorBarTransmitted, 16),
    SETTING_ROW(NDIS_ReceivedMax, 10),
    SETTING_ROW(NDIS_TransmittedMax, 10),
    SETTING_ROW(NDIS_PlotRFStrength, 10),
    SETTING_ROW(NDIS_ColorRFStrength, 16),
    {NULL, NULL, 0},
};
