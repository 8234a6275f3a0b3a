// platform: the one header the program includes for the Windows CE services it uses.
//
// On Windows this is <windows.h> plus the few declarations that only the CE SDK has.
// Elsewhere it declares the same names, values, records and signatures, and the
// host layer implements them.
#ifndef VANTLOW_PLATFORM_PLATFORM_H
#define VANTLOW_PLATFORM_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#include <ras.h>
#include <wchar.h>
#include <stdlib.h>
#include "ce_extras.h"
#else
#include "win32_api.h"
#endif

// The meter objects come from the ordinary heap operators, which on the handset
// return null rather than throw when memory runs out. A class that declares its
// own allocation function marked this way gets the same behaviour here.
#if __cplusplus >= 201103L
#define PLATFORM_NOTHROW noexcept
#else
#define PLATFORM_NOTHROW throw()
#endif

#endif  // VANTLOW_PLATFORM_PLATFORM_H
