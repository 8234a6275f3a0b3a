// settings: the one list of settings keys, each with its built-in default and number base.
// The record of values, its defaults, the key table and the key count are all made from
// it, so a new key is one line here (and its description for the settings tool).
#ifndef VANTLOW_SETTINGS_SETTINGS_KEYS_H
#define VANTLOW_SETTINGS_SETTINGS_KEYS_H

// The order is the table's order, which the settings tool's reports and the settings
// reference follow. Colours are 0x00BBGGRR (red in the low byte) and written in base 16;
// everything else in base 10.

// The process and the CPU meter: KEY(name, default, base) for each.
#define SETTINGS_GENERAL_KEYS(KEY)        \
    KEY(FixATOKProblem, 0, 10)            \
    KEY(WindowLeft, 396, 10)              \
    KEY(WindowTop, 30, 10)                \
    KEY(WindowLeftHorizontal, 714, 10)    \
    KEY(WindowTopHorizontal, 30, 10)      \
    KEY(WindowWidth, 32, 10)              \
    KEY(WindowHeight, 18, 10)             \
    KEY(BarWidth, 1, 10)                  \
    KEY(TimerInterval, 2000, 10)          \
    KEY(ColorBG, 0x000000, 16)            \
    KEY(ColorBar0, 0x00FF00, 16)          \
    KEY(ColorBar50, 0x00FFFF, 16)         \
    KEY(ColorBar100, 0x0000FF, 16)        \
    KEY(Gradation, 1, 10)                 \
    KEY(FillBar, 0, 10)                   \
    KEY(PlotFreeMemory, 1, 10)            \
    KEY(ColorFreeMemory, 0xFFFFFF, 16)    \
    KEY(FreeMemoryMin, 25, 10)            \
    KEY(FreeMemoryMax, 75, 10)

// One connection meter's keys: GROUP_KEY(prefix, name, default, base) for each, the key
// itself being the prefix followed by the name.
#define SETTINGS_CONNECTION_KEYS(GROUP_KEY, PREFIX)       \
    GROUP_KEY(PREFIX, Enable, 1, 10)                      \
    GROUP_KEY(PREFIX, WindowLeft, 394, 10)                \
    GROUP_KEY(PREFIX, WindowTop, 30, 10)                  \
    GROUP_KEY(PREFIX, WindowLeftHorizontal, 714, 10)      \
    GROUP_KEY(PREFIX, WindowTopHorizontal, 30, 10)        \
    GROUP_KEY(PREFIX, WindowWidth, 16, 10)                \
    GROUP_KEY(PREFIX, WindowHeight, 18, 10)               \
    GROUP_KEY(PREFIX, BarWidth, 1, 10)                    \
    GROUP_KEY(PREFIX, TimerInterval, 2000, 10)            \
    GROUP_KEY(PREFIX, ColorBG, 0x600000, 16)              \
    GROUP_KEY(PREFIX, ColorBarReceived, 0xFFFF00, 16)     \
    GROUP_KEY(PREFIX, ColorBarTransmitted, 0x0000FF, 16)  \
    GROUP_KEY(PREFIX, ReceivedMax, 64, 10)                \
    GROUP_KEY(PREFIX, TransmittedMax, 32, 10)             \
    GROUP_KEY(PREFIX, PlotRFStrength, 1, 10)              \
    GROUP_KEY(PREFIX, ColorRFStrength, 0xFFFFFF, 16)

// Every key in table order: the general keys, then the RAS meter's, then the NDIS
// meter's.
#define SETTINGS_KEYS(KEY, GROUP_KEY)            \
    SETTINGS_GENERAL_KEYS(KEY)                   \
    SETTINGS_CONNECTION_KEYS(GROUP_KEY, RAS_)    \
    SETTINGS_CONNECTION_KEYS(GROUP_KEY, NDIS_)

#endif  // VANTLOW_SETTINGS_SETTINGS_KEYS_H
