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

// The class of the windows the dialog manager creates: "Dialog" on the handset,
// "#32770" on desktop Windows.
#if defined(_WIN32) && !defined(_WIN32_WCE)
#define PLATFORM_DIALOG_CLASS TEXT("#32770")
#else
#define PLATFORM_DIALOG_CLASS TEXT("Dialog")
#endif

// What a dialog procedure returns for a message it answered with `result`. The handset's
// dialog manager hands a non-zero answer on as the message's result. The desktop's takes
// a non-zero answer (for most messages) to mean "handled" and answers from the window's
// DWLP_MSGRESULT instead, which must then hold the result.
#if defined(_WIN32) && !defined(_WIN32_WCE)
inline INT_PTR PlatformDialogResult(HWND window, LRESULT result) {
    if (result != 0) SetWindowLongPtrW(window, DWLP_MSGRESULT, (LONG_PTR)result);
    return (INT_PTR)result;
}
#else
inline INT_PTR PlatformDialogResult(HWND, LRESULT result) { return (INT_PTR)result; }
#endif

// The meter objects come from the ordinary heap operators, which on the handset
// return null rather than throw when memory runs out. A class that declares its
// own allocation function marked this way gets the same behaviour here.
#if __cplusplus >= 201103L
#define PLATFORM_NOTHROW noexcept
#else
#define PLATFORM_NOTHROW throw()
#endif

// The Wine checks build the program on figures that a script sets: that build, and no
// other, names in PLATFORM_FIGURES_HOOK a header of its own, which sends the calls that
// measure the device, and the timers, to those figures. A file that implements platform
// calls defines PLATFORM_IMPLEMENTATION before this header, and the hook leaves their
// names alone there.
#if defined(PLATFORM_FIGURES_HOOK)
#include PLATFORM_FIGURES_HOOK
#endif

#endif  // VANTLOW_PLATFORM_PLATFORM_H
