// oracle: drawing cases run through the platform's GDI calls, one source for Wine and for
// the host's stand-in, so that the stand-in's pixels can be held to a real Win32's.
#pragma once

#include <string>

// Runs every case and returns the answer: one line per case, "NAME: RESULT".
std::string RunDrawingCases();
