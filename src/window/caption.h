// window: the caption of every box the program shows, its name and version.
#ifndef VANTLOW_WINDOW_CAPTION_H
#define VANTLOW_WINDOW_CAPTION_H

#include "platform/platform.h"

// A literal, so that a longer text can take it in: TEXT("a") VANTLOW_CAPTION TEXT("b").
#define VANTLOW_CAPTION TEXT("Vantlow Ver.0.32")

#endif  // VANTLOW_WINDOW_CAPTION_H
