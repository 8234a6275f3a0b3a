// platform: the Win32 / Windows CE names the program uses, declared for hosts without
// Windows. Values, record layouts and signatures are those of the platform; the host
// layer implements the functions. Characters are 16-bit, LONG and DWORD are 32-bit and
// handles are pointer-sized, as on Windows.
#ifndef VANTLOW_PLATFORM_WIN32_API_H
#define VANTLOW_PLATFORM_WIN32_API_H

#include <stddef.h>
#include <stdint.h>
// The host C library's wide-string functions (32-bit wchar_t) are declared first, so that
// the 16-bit overloads at the end of this header never join the standard library's own
// using-declarations.
#include <cwchar>

// ---------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------
#define WINAPI
#define CALLBACK
#define APIENTRY

// BOOL is a plain int, so any non-zero value counts as true, and comparing a result with TRUE (1)
// can miss a true value that is some other number.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
// DWORD, LONG and ULONG use fixed 32-bit types rather than long, which is 64-bit on most 64-bit
// hosts without Windows, so record layouts and arithmetic match the platform.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The pointer-sized integers follow intptr_t, so a pointer or handle carried in WPARAM, LPARAM or
// LRESULT keeps all its bits on a 64-bit host.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// HRESULT is signed so that SUCCEEDED and FAILED can test the top bit with a plain comparison
// against zero.
typedef int32_t HRESULT;
typedef DWORD COLORREF;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;

// WCHAR is char16_t, not the host's 32-bit wchar_t, so literals, buffers and the string overloads
// below all work on UTF-16 units, and a file holds two bytes per unit, as the settings reader
// reads it.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPTSTR;
typedef const WCHAR* LPCTSTR;
typedef WCHAR* PTCHAR;
typedef char CHAR;
typedef const char* LPCSTR;

// TEXT("ab") pastes the u prefix and gives u"ab", a char16_t literal that converts to LPCWSTR;
// TEXT('x') gives the unit u'x'.
#define TEXT(quote) u##quote
#define _T(quote) u##quote

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif
// A MAX_PATH buffer holds a path and its terminator; LoadSettings treats a length of 260 or more
// from GetModuleFileNameW as a path cut short.
#define MAX_PATH 260

typedef uintptr_t DWORD_PTR;
// Both macros widen to pointer size and mask, so they also work on a 64-bit WPARAM or LPARAM: for
// 0x00030002, LOWORD gives 2 and HIWORD gives 3.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// MAKELONG puts a in the low 16 bits and b in the high 16 bits: MAKELONG(2, 3) is 0x00030002.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The cast through short keeps a negative coordinate's sign: a low word of 0xFFFE gives -2, not
// 65534.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Red sits in the low byte, green in the next and blue in the third: RGB(1, 2, 3) is 0x00030201,
// and the three Get macros read those same bytes back.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))

// Handles: distinct pointer types, as STRICT Windows headers declare them.
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    typedef struct name##__* name
// HANDLE stays a plain void pointer, but each DECLARE_HANDLE name is a pointer to its own struct,
// so passing one kind of handle where another is expected does not compile.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HRASCONN);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HICON);
// HMODULE is the same type as HINSTANCE, so LoadSettings can pass its instance straight to
// GetModuleFileNameW.
typedef HINSTANCE HMODULE;
typedef void* HGDIOBJ;
typedef HANDLE HLOCAL;

// CreateFileW reports failure with this all-bits-set value, not with null; that is why the
// settings reader compares its handle with it and resets its file field to it after closing.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

// ---------------------------------------------------------------------------------
// Errors and results
// ---------------------------------------------------------------------------------
#define ERROR_SUCCESS 0L
// These are the codes GetLastError returns; the RAS functions below return such codes directly as
// their DWORD result.
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BUFFER_TOO_SMALL 603L
#define ERROR_INVALID_SIZE 632L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_DATA 13L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_GEN_FAILURE 31L
// Failure codes have the top bit set, so they are negative once held in the signed HRESULT.
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
// Zero and negative values pass through unchanged; a positive code keeps its low 16 bits and gains
// 7 at bit 16 and the failure bit, so ERROR_ACCESS_DENIED (5) becomes 0x80070005. The argument is
// evaluated more than once.
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (7 << 16) | 0x80000000)))
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// ---------------------------------------------------------------------------------
// Windows, messages and dialogs
// ---------------------------------------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure answers with INT_PTR; PlatformDialogResult in platform.h shows how the
// handset and desktop dialog managers read that answer differently.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

// The PAINTSTRUCT that BeginPaint fills must be handed to the matching EndPaint; rcPaint bounds
// the part that needs painting.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// The fields keep the platform's order, height before width and y before x, so code reading
// WM_CREATE's record must not assume x, y, cx, cy.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// The in-memory dialog template: packed on 16-bit boundaries, 18 bytes of header.
#pragma pack(push, 2)
typedef struct DLGTEMPLATE {
    // Two DWORDs, a WORD and four shorts make 18 bytes; with 2-byte packing no padding follows, so
    // the data after the header in the same block starts at byte 18.
    DWORD style;
    DWORD dwExtendedStyle;
    // The number of control items that follow the header.
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEW;
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

// Message numbers as on Windows; a window procedure passes any it does not handle to
// DefWindowProcW.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_WININICHANGE WM_SETTINGCHANGE
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCDESTROY 0x0082
#define WM_CONTEXTMENU 0x007B
#define WM_DISPLAYCHANGE 0x007E
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_DPICHANGED 0x02E0
// Numbers from WM_USER up are free for a window class's own messages, and numbers from WM_APP up
// for the program's; RegisterWindowMessageW gives numbers agreed across processes.
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SETTINGCHANGE_RESET 0x3002
#define MK_LBUTTON 0x0001

// Style bits combine with |; WS_OVERLAPPED is zero and so only marks the absence of WS_POPUP and
// WS_CHILD.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L

#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_NOACTIVATE 0x08000000L

#define DS_SETFONT 0x40L

#define GWL_WNDPROC (-4)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC (-4)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
// Index 0 is a dialog's first extra slot; only the desktop branch of PlatformDialogResult writes
// there, under windows.h's name DWLP_MSGRESULT.
#define DWL_MSGRESULT 0

// Listing a window's children means one GW_CHILD call and then GW_HWNDNEXT until GetWindow returns
// null.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8

// GetSystemMetrics indexes; in the Wine checks build, the hook named in platform.h can route that
// call to scripted figures.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SPI_SETNONCLIENTMETRICS 0x002A

// One button set, an icon, a default button and window flags combine with |; MessageBoxW answers
// with one of the ID values below.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
#define MB_ICONINFORMATION 0x00000040L
#define MB_DEFBUTTON2 0x00000100L
#define MB_TOPMOST 0x00040000L
#define MB_SETFOREGROUND 0x00010000L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Popup menus
#define MF_STRING 0x00000000L
// MF_STRING is zero, so a plain item is just MF_STRING, and MF_GRAYED is added to it.
#define MF_GRAYED 0x00000001L
#define MF_SEPARATOR 0x00000800L
// With TPM_RETURNCMD, TrackPopupMenu returns the chosen item's ID, or zero when nothing was
// chosen, instead of sending WM_COMMAND.
#define TPM_LEFTALIGN 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

// ---------------------------------------------------------------------------------
// The notification area of a PC's taskbar (shellapi.h), in the layout of the form with
// NOTIFYICON_VERSION_4; a smaller cbSize names an older form.
// ---------------------------------------------------------------------------------
typedef struct _GUID {
    // The four GUID fields in the platform's order; NOTIFYICONDATAW holds one as guidItem.
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;

// uFlags says which of uCallbackMessage, hIcon and szTip carry data (NIF_MESSAGE, NIF_ICON,
// NIF_TIP).
typedef struct _NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    // The two names share one field: a balloon timeout, or the version number that NIM_SETVERSION
    // selects.
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_SHOWTIP 0x00000080
// Under NOTIFYICON_VERSION_4 the callback message carries the event in LOWORD(lParam) and the
// icon's ID in HIWORD(lParam).
#define NOTIFYICON_VERSION 3
#define NOTIFYICON_VERSION_4 4
// NIN_SELECT and NIN_KEYSELECT differ only in the low bit: 0x400 and 0x401.
#define NIN_SELECT (WM_USER + 0)
#define NIN_KEYSELECT (NIN_SELECT | 0x1)

// With fIcon TRUE, CreateIconIndirect makes an icon and ignores the hotspot fields.
typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// ---------------------------------------------------------------------------------
// GDI
// ---------------------------------------------------------------------------------
#define SRCCOPY 0x00CC0020UL
// ETO_OPAQUE fills the rectangle given to ExtTextOutW with the colour set by SetBkColor;
// ETO_CLIPPED keeps the text inside that rectangle.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
// No RGB result has bits 24 to 31 set, so this value cannot be mistaken for a real colour.
#define CLR_INVALID 0xFFFFFFFFUL
// SelectObject returns the object it replaced, which must be selected back in before the DC is
// deleted; HGDI_ERROR or null marks failure.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
#define TRANSPARENT 1
#define OPAQUE 2
// Indexes for GetStockObject; stock objects are shared and are not given to DeleteObject.
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define WHITE_PEN 6
#define BLACK_PEN 7

// ---------------------------------------------------------------------------------
// Files, handles, memory
// ---------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_ALL 0x10000000UL
// OPEN_EXISTING, which the settings reader uses, fails on a missing file instead of creating one,
// so the defaults stay in place.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_OVERLAPPED 0x40000000

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Offset and OffsetHigh hold a 64-bit file position in two halves; the settings reader passes no
// OVERLAPPED and reads in order.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// LPTR asks for fixed, zero-filled memory, whose handle is its address; LocalFree releases it.
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// The SIZE_T counters follow the pointer size, while dwLength and dwMemoryLoad stay 32-bit;
// dwMemoryLoad is a percentage from 0 to 100.
typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

// One 64-bit count seen as two 32-bit halves, LowPart first, as on a little-endian host: 5 GiB
// (0x140000000) reads as HighPart 1 and LowPart 0x40000000.
typedef union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// ---------------------------------------------------------------------------------
// Registry (State and Notification Broker helpers)
// ---------------------------------------------------------------------------------
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The cast through LONG sign-extends the value on a 64-bit host, so HKEY_CURRENT_USER becomes
// 0xFFFFFFFF80000001, the platform's own value.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// The store's size and the registry helpers' records, as on the handset.
#include "ce_records.h"

// ---------------------------------------------------------------------------------
// Remote Access Service (handset layout: entry names of at most 20 units)
// ---------------------------------------------------------------------------------
#define RAS_MaxEntryName 20
// szEntryName holds RAS_MaxEntryName units plus a terminator, 21 in all; the caller sets dwSize in
// the first record before RasEnumConnectionsW.
typedef struct tagRASCONNW {
    DWORD dwSize;
    HRASCONN hrasconn;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
} RASCONNW, *LPRASCONNW;
typedef RASCONNW RASCONN;
typedef LPRASCONNW LPRASCONN;

// The caller sets dwSize before RasGetLinkStatistics fills the counters.
typedef struct _RAS_STATS {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;
} RAS_STATS, *PRAS_STATS;

// ---------------------------------------------------------------------------------
// NDIS user-mode I/O driver ("UIO1:")
// ---------------------------------------------------------------------------------
#include "ndis_records.h"

// ---------------------------------------------------------------------------------
// Functions. C++ linkage: the wide-string ones are overloads on 16-bit characters and
// must not collide with the host C library's 32-bit wchar_t versions.
// ---------------------------------------------------------------------------------

// Process entry, defined by the program and called by the host's process start.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

// Errors, handles, synchronisation
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
BOOL CloseHandle(HANDLE hObject);
// After a successful call with a name, GetLastError gives ERROR_ALREADY_EXISTS if a mutex of that
// name already existed; a program can use this to find a copy of itself that is already running.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);

// Module and files
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Failure is INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// At the end of a file ReadFile succeeds with zero bytes read, so the settings reader looks at the
// count and not at the result.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);

// Memory
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Returns null on success, and the handle itself on failure.
HLOCAL LocalFree(HLOCAL hMem);

// Time and system state
DWORD GetTickCount();
// Milliseconds in a 32-bit DWORD, wrapping after 2^32 ms, about 49.7 days; an elapsed time taken
// as an unsigned difference stays right across one wrap.
DWORD GetIdleTime();
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
BOOL GetStoreInformation(LPSTORE_INFORMATION lpsi);
// The 64-bit byte counts come back in ULARGE_INTEGER records.
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// Returns zero for an index it does not know.
int GetSystemMetrics(int nIndex);

// Windows
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
// Returns null at the end of a sibling chain or when there is no such window.
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetDesktopWindow();
HWND GetParent(HWND hWnd);
// nMaxCount counts units including the terminator, and the result excludes it; comparing the class
// name with PLATFORM_DIALOG_CLASS picks out dialogs on either platform.
int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
// The LONG forms cannot carry a 64-bit pointer; use the Ptr forms with the GWLP_ indexes for
// procedures and user data.
LONG GetWindowLongW(HWND hWnd, int nIndex);
// Returns the previous value, so a result of zero cannot by itself tell failure apart from a
// previous value of zero.
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// Passes a message on to the procedure that a GWLP_WNDPROC replacement displaced.
LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Builds a modeless dialog from a template in memory; dwInitParam arrives as the lParam of
// WM_INITDIALOG.
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Returns the ID of the button pressed, such as IDOK or IDYES, or zero on failure.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
BOOL SetForegroundWindow(HWND hWnd);
BOOL GetCursorPos(LPPOINT lpPoint);
// The same string gives the same number in every process, from 0xC000 up; zero means failure.
UINT RegisterWindowMessageW(LPCWSTR lpString);

// Popup menus
HMENU CreatePopupMenu();
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* prcRect);
BOOL DestroyMenu(HMENU hMenu);

// Icons and the notification area
HICON CreateIconIndirect(PICONINFO piconinfo);
BOOL DestroyIcon(HICON hIcon);
BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);

// Messages and timers
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
LRESULT DispatchMessageW(const MSG* lpMsg);
BOOL TranslateMessage(const MSG* lpMsg);
// PostMessageW queues the message and returns at once; SendMessageW runs the window procedure and
// waits for its result.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// With a window and a non-zero ID, SetTimer returns that ID, WM_TIMER carries it in wParam, and a
// second call with the same ID replaces the timer.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// A null rectangle marks the whole client area; the repaint comes later as WM_PAINT, unless
// UpdateWindow sends it at once.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// GDI
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// A memory DC starts with a one-pixel monochrome bitmap; a bitmap made compatible with the
// window's DC must be selected into it before drawing in colour, and BitBlt with SRCCOPY then
// copies the result to the window.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
HGDIOBJ GetStockObject(int i);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
// c counts units, not bytes, and the string needs no terminator.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                 UINT c, const INT* lpDx);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL LineTo(HDC hdc, int x, int y);
// Returns CLR_INVALID for a point outside the clipping region.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Registry helpers of the State and Notification Broker
HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);
// The handle stored through phNotify is what RegistryCloseNotification takes to end the
// notifications.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

// Remote Access Service
DWORD RasEnumConnectionsW(LPRASCONNW lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);
DWORD RasGetLinkStatistics(HRASCONN hRasConn, DWORD dwSubEntry, RAS_STATS* lpStatistics);
DWORD RasHangUpW(HRASCONN hRasConn);
// The unsuffixed RAS names map to the wide forms, as they do in a UNICODE build.
#define RasEnumConnections RasEnumConnectionsW
#define RasHangUp RasHangUpW

// The C runtime's wide-string functions, on 16-bit units as the Windows runtime has them.
typedef int errno_t;
// These overloads take char16_t, so a WCHAR argument selects them over the host's wchar_t versions
// from <cwchar>, and host wchar_t strings still reach the C library.
size_t wcslen(const WCHAR* s);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
// end receives the first unit the conversion did not use; the settings reader counts the converted
// units from it, with the base taken from the key table's radix.
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
int iswalnum(WCHAR c);
int iswalpha(WCHAR c);
int iswdigit(WCHAR c);
int iswspace(WCHAR c);
// destCount counts units including the terminator; LoadSettings checks the length first so that
// ".ini" fits within MAX_PATH.
errno_t wcscpy_s(WCHAR* dest, size_t destCount, const WCHAR* src);
errno_t wcscat_s(WCHAR* dest, size_t destCount, const WCHAR* src);
errno_t wcsncpy_s(WCHAR* dest, size_t destCount, const WCHAR* src, size_t count);
// Writes at most count units including the terminator; returns the number of units
// written, or -1 when the text was cut. Supports %d %i %u %x %X %ld %lu %s %ls %c %%,
// %f/%lf with precision, and widths with '-' and '0' flags.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);

#endif  // VANTLOW_PLATFORM_WIN32_API_H
