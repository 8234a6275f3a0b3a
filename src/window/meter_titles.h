// window: the titles of the meter windows: a second start finds the running copy by the
// CPU meter's, and the tools that watch the program tell the meters apart by them.
#ifndef VANTLOW_WINDOW_METER_TITLES_H
#define VANTLOW_WINDOW_METER_TITLES_H

#include "platform/platform.h"

#define CPU_METER_TITLE TEXT("Vantlow")
#define RAS_METER_TITLE TEXT("Vantlow_RAS")
#define NDIS_METER_TITLE TEXT("Vantlow_NDIS")

#endif  // VANTLOW_WINDOW_METER_TITLES_H
