// The windowing, drawing and kernel services the effect and the host application use: the Win32
// subset with the platform's own names, types, constants, structure layouts and signatures.
// Implemented by the shared library tamvero_win32 (windows, queues, timers, dialogs and GDI drawing
// into 32-bit pixel surfaces, text through FreeType and fontconfig). Extensions that no real Win32
// has (resource tables, pixel read-back, PNG, live-object counters) are in tamvero_win32.h.
#ifndef TAMVERO_PLATFORM_WIN32_WINDOWS_H
#define TAMVERO_PLATFORM_WIN32_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// Calling conventions and linkage
// ---------------------------------------------------------------------------------------------
#if defined(__i386__)
#define WINAPI __attribute__((__stdcall__))
#else
#define WINAPI
#endif
// Window, dialog and timer procedures must carry this macro. On 32-bit x86 it selects stdcall,
// where the called function pops its arguments, so a mismatch corrupts the stack. On other targets
// it expands to nothing, so a forgotten CALLBACK compiles there without complaint and shows up in
// a 32-bit build.
#define CALLBACK WINAPI
#define APIENTRY WINAPI

#if defined(TAMVERO_WIN32_BUILDING)
// Default visibility keeps these entry points exported even when the library is compiled with
// hidden visibility. Users of the header get the empty form, because a plain declaration is enough
// to link against them.
#define TAMVERO_WIN32_API __attribute__((visibility("default")))
#else
#define TAMVERO_WIN32_API
#endif

#ifdef __cplusplus
// C linkage keeps the exported names unmangled, so C and C++ callers resolve to the same symbols.
// In a C build both macros are empty, since extern "C" is not valid C.
#define TAMVERO_EXTERN_C_BEGIN extern "C" {
#define TAMVERO_EXTERN_C_END }
#else
#define TAMVERO_EXTERN_C_BEGIN
#define TAMVERO_EXTERN_C_END
#endif

// ---------------------------------------------------------------------------------------------
// Basic types (Win32 sizes: LONG and DWORD are 32 bits, the *_PTR types are pointer-sized)
// ---------------------------------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
// Built on int32_t because a plain long is 64 bits on LP64 targets, which would change the layout
// of RECT, BITMAPINFOHEADER and the other structures made of LONG fields.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef char CHAR;
// Sixteen bits wide, whatever the compiler's wchar_t is. Where wchar_t is 32 bits, an L"..."
// literal is not an LPCWSTR and a cast would misread it.
typedef uint16_t WCHAR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
// The *_PTR family is wide enough to carry a pointer. Passing an address through LONG or DWORD on
// a 64-bit target drops its upper half.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
// WPARAM is unsigned and LPARAM signed, so the same negative int compares differently after
// passing through each: -1 stays -1 in an LPARAM but becomes the largest value in a WPARAM.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef WORD LANGID;
typedef DWORD COLORREF;
typedef LONG HRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles: distinct pointer types as the platform declares them. HGDIOBJ is the untyped GDI handle.
#define DECLARE_HANDLE(name) \
    struct name##__;         \
    typedef struct name##__* name
// As void pointers, HANDLE and HGDIOBJ accept the typed handles below without a cast, but in C++
// the way back needs one, for example when SelectObject returns the previous pen.
typedef void* HANDLE;
typedef void* HGDIOBJ;
// Each use declares its own incomplete struct and a pointer to it. Passing an HPEN where an HBRUSH
// is expected is therefore a compile error in C++, and a handle cannot be dereferenced through
// this type.
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HRSRC);
// A plain alias, so the compiler does not tell cursors from icons, and overloads on the two types
// would collide. HMODULE and HINSTANCE below are related in the same way.
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;

// ---------------------------------------------------------------------------------------------
// Macros on words, colours and resource names
// ---------------------------------------------------------------------------------------------
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// Takes bits 16 to 31 and drops anything above them: HIWORD(0x00030007) is 3 and LOWORD of the
// same value is 7. The result is unsigned, so signed quantities need a further cast, as in
// GET_Y_LPARAM.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The shift binds tighter than the OR, so the second argument becomes the high byte:
// MAKEWORD(0x34, 0x12) is 0x1234. Both arguments are cut to 8 bits first.
#define MAKEWORD(a, b) \
    ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The low word comes first: MAKELONG(7, 3) is 0x00030007. The high half is widened to DWORD before
// the shift, because a WORD would promote to signed int and a value such as 0x8000 shifted by 16
// does not fit there.
#define MAKELONG(a, b)                                                                         \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) \
                                                      << 16))
// MAKELONG yields a signed LONG, so these three macros pass it through DWORD before widening.
// Without that step a high word of 0x8000 or more would be sign-extended and fill the upper 32
// bits of a 64-bit parameter with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Mouse coordinates can be negative, and LOWORD alone would turn -5 into 65531. The cast through
// short restores the sign: for 0x000AFFFB, x is -5 and y is 10.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each component is cut to 8 bits, so
// 256 becomes 0 instead of spilling into its neighbour. The top byte stays zero.
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// Narrowing to WORD discards blue before the shift, so 0x000080FF becomes 0x80FF and then 0x80,
// which is 128.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// RGB() cannot produce this value because it leaves the top byte zero, so it can stand for "no
// colour" without clashing with white, 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF

// Tells an integer identifier from a string address: identifiers fit in 16 bits, so everything
// above must be zero. A null pointer also passes the test and reads as identifier 0.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Packs a number into a pointer type. The result must not be dereferenced, so code receiving a
// resource name has to apply IS_INTRESOURCE before any string operation. The WORD cast keeps 16
// bits, so 65537 turns into 1.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// The sublanguage occupies the bits from 10 upwards and the primary language the low ten: US
// English is (1 << 10) | 0x09 = 0x0409, and Italian is (1 << 10) | 0x10 = 0x0410.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_ITALIAN 0x10
#define SUBLANG_NEUTRAL 0x00
// A sublanguage number has meaning only beside its primary language, which is why three names
// share 0x01. Compare whole language ids, or use PRIMARYLANGID to accept any variant of a
// language.
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ITALIAN 0x01

// Resource types.
#define RT_CURSOR MAKEINTRESOURCEA(1)
// These are integers dressed as string pointers. Compare them by value, since a strcmp on one
// would read from a tiny invalid address.
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_RCDATA MAKEINTRESOURCEA(10)
// A group resource is a directory of the sizes and depths of one cursor or icon; the images
// themselves are separate RT_CURSOR or RT_ICON entries. Looking up an icon by its name therefore
// starts from the group type.
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_MANIFEST MAKEINTRESOURCEA(24)

// Module entry reasons (DllMain).
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Error codes (GetLastError).
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_INVALID_THREAD_ID 1444L

// ---------------------------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------------------------
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

// The right and bottom edges are exclusive, so width is right - left. {10, 10, 30, 20} is 20 by 10
// and covers x from 10 to 29. Adjacent rectangles can share an edge value without overlapping.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// One queue entry, filled in by GetMessageA or PeekMessageA. Messages posted to a thread carry a
// null hwnd, so DispatchMessageA has no window procedure to call and the loop itself must handle
// them.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a window procedure, a dialog procedure returns nonzero for "handled" and zero to request
// default processing. For most messages the actual result travels through the DWLP_MSGRESULT slot.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef VOID(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Zero-initialise before filling: stray values in the extra-byte counts, handles or menu name are
// taken as real settings. A class for dialogs needs cbWndExtra of at least DLGWINDOWEXTRA.
typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;
typedef WNDCLASSA WNDCLASS;

typedef struct tagWNDCLASSEXA {
    // Must hold sizeof(WNDCLASSEXA) before the call, as this is how the structure's version is
    // recognised. It and hIconSm are what separate this structure from WNDCLASSA.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;
typedef WNDCLASSEXA WNDCLASSEX;

// Reaches the window procedure through lParam of WM_NCCREATE and WM_CREATE. The fields run in the
// reverse order of CreateWindowExA's arguments, so cy precedes cx and y precedes x, which matters
// for positional initialisers. lpCreateParams is the call's last argument, commonly an object
// pointer to store under GWLP_USERDATA.
typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed here although CreateWindowExA takes a DWORD, so a style containing WS_POPUP reads as
    // a negative number. Test bits with a mask, not with a comparison against zero.
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;

// BeginPaint fills this and EndPaint needs the same contents back, so keep it unchanged between
// the two. A nonzero fErase means the background has not been erased and the painter must do it.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// Carried by lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. Check flags before using the
// numbers: with SWP_NOMOVE set x and y mean nothing, and with SWP_NOSIZE neither do cx and cy.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    // A POINT although a pen has one width: x holds it and y is unused.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

// Counts the terminating zero, so a face name has at most 31 characters.
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    // The sign selects the meaning: negative asks for a character height, positive for a cell
    // height that includes internal leading, and zero for a default. A point size is usually given
    // as -MulDiv(points, LOGPIXELSY value, 72), so 9 points at 96 dpi is -12.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;

typedef struct tagTEXTMETRICA {
    // Equals tmAscent + tmDescent and already contains tmInternalLeading. External leading is
    // outside it, so the step between text lines is tmHeight + tmExternalLeading.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance in bytes between rows. Use it instead of width times pixel size when walking
    // rows, because rows may be padded.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Blue comes first in memory, the opposite of COLORREF, where red is the lowest byte. Copying a
// COLORREF into one of these unconverted swaps red and blue.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// A positive biHeight means rows run from bottom to top, a negative one from top to bottom. Rows
// of uncompressed data are padded to 4 bytes: five pixels at 24 bits are 15 bytes stored as 16.
// biSize must hold the size of this header.
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The declared single entry marks the start of a colour table whose real length depends on the
    // header. A longer table needs memory allocated beyond sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;
#define BI_RGB 0L

// Dialog templates are WORD-aligned records: the standard template header. The extended template
// (DLGTEMPLATEEX) has no declared structure on the platform; its byte layout is documented and is
// parsed field by field.
#pragma pack(push, 2)
typedef struct {
    // The fields add up to 18 bytes. With normal packing the DWORD members would round the size up
    // to 20, and a parser stepping over the header by sizeof would miss the menu, class and title
    // data that follow it.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef LPCDLGTEMPLATEA LPCDLGTEMPLATE;

// ---------------------------------------------------------------------------------------------
// Window messages
// ---------------------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
// lParam carries the new client width in its low word and the height in its high word; wParam is
// one of the SIZE_* values. Minimising can report a size of 0 by 0, so code dividing by it needs a
// guard.
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Produced while part of the window is marked invalid and no other messages are waiting. A handler
// must validate that area, normally with BeginPaint and EndPaint, or the message keeps coming
// back.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Ends the message loop by making GetMessageA return 0. It is not addressed to a window, so a
// window procedure does not see it; a loop built on PeekMessageA must check for it explicitly.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
// Arrives after WM_DESTROY and is the last message a window receives, which makes it the point to
// release per-window state. Clear the GWLP_USERDATA pointer when freeing what it refers to.
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Sent only to windows whose class has CS_DBLCLKS, and it replaces the second button-down. The
// sequence is down, up, double-click, up, so press handling has to cover this message too.
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
// Values from here up to 0x7FFF are private to a window class, so the same number can mean
// different things to different classes. Messages shared across an application's own windows start
// at WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SIZE request types, WM_SETICON kinds, dialog command ids.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define ICON_SMALL 0
#define ICON_BIG 1
#define IDOK 1
#define IDCANCEL 2

// PeekMessage options.
#define PM_NOREMOVE 0x0000
// PM_NOREMOVE is zero and cannot be tested as a bit. Leaving this flag out keeps the message in
// the queue, so a loop that peeks without it sees the same message again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// ---------------------------------------------------------------------------------------------
// Window classes, styles, positions
// ---------------------------------------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
// With this style, CreateWindowExA reads its menu argument as the child's numeric id, not as a
// menu handle, and x and y are relative to the parent's client area.
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// This is WS_BORDER | WS_DLGFRAME, two bits. A test for a title bar must compare (style &
// WS_CAPTION) with WS_CAPTION, since a bare nonzero check also accepts a window that has just a
// border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The first meaning of each
// pair applies to framed windows and the other to controls in a dialog, so read the bit together
// with the kind of window.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_APPWINDOW 0x00040000L

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
// Two bits, 0x48. A dialog template holds font data after its title whenever DS_SETFONT is set,
// with or without DS_FIXEDSYS, so a parser should test DS_SETFONT.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The smallest int, used as a marker. Test for it before doing arithmetic on a position or size,
// because adding a negative offset to it overflows.
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
// HWND_TOP and HWND_BOTTOM are markers for SetWindowPos's insertAfter argument, not windows.
// HWND_DESKTOP is null as well, so the parameter it is passed to decides the meaning.
#define HWND_BOTTOM ((HWND)1)
#define HWND_MESSAGE ((HWND)-3)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The SWP_NO* flags switch actions off. Passing 0 therefore moves, resizes, restacks and activates
// the window, so a call that changes one aspect must name the others it wants left alone.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200

// Window and dialog data slots. GWL_USERDATA is kept in every build (the user data slot is
// pointer-sized here; GetWindowLongPtrA/SetWindowLongPtrA read and write it whole).
#define GWL_WNDPROC (-4)
// Negative indices name the built-in slots; indices from zero upwards are byte offsets into the
// extra bytes reserved by cbWndExtra.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
// The offsets follow the pointer size: message result, procedure and user slots lie at 0, 8 and 16
// on a 64-bit target and at 0, 4 and 8 on a 32-bit one. Use the names, since a literal 8 changes
// meaning between builds.
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DLGWINDOWEXTRA 30

// Stock cursors and icons.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
// The same number as IDC_ARROW. The function it is passed to, LoadIconA or LoadCursorA, decides
// which image is meant.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

// LoadImage.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
// A handle loaded with this flag belongs to the system and must not be passed to DestroyIcon. One
// loaded without it is the caller's to destroy.
#define LR_SHARED 0x00008000

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// System colours (class background brushes are given as COLOR_* + 1).
#define COLOR_WINDOW 5
// The added 1 in a class background keeps colour index 0 distinct from a null brush: COLOR_BTNFACE
// is given as (HBRUSH)16.
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE

// ---------------------------------------------------------------------------------------------
// GDI constants
// ---------------------------------------------------------------------------------------------
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs four fields, each with its own mask: PS_GEOMETRIC | PS_ENDCAP_FLAT |
// PS_JOIN_MITER | PS_SOLID is 0x00012200. Mask a field and compare it, because PS_SOLID,
// PS_ENDCAP_ROUND, PS_JOIN_ROUND and PS_COSMETIC are zero and cannot be found by a bit test.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2

#define TRANSPARENT 1
#define OPAQUE 2

// The fill modes differ where an outline crosses itself: for a five-pointed star drawn in one
// stroke, ALTERNATE leaves the centre empty and WINDING fills it.
#define ALTERNATE 1
#define WINDING 2

// Region kinds returned by GetRgnBox.
#define ERROR 0
// An empty region is a successful answer and differs from ERROR, which is zero. Testing the result
// for nonzero checks for success, not for area.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Raster operations for BitBlt.
#define SRCCOPY 0x00CC0020
#define PATCOPY 0x00F00021
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// GetDeviceCaps indices.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// GetObjectType / GetCurrentObject kinds.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
// Memory contexts have their own kind, so a check for "is a device context" must accept both this
// and OBJ_DC. Pens from ExtCreatePen likewise report OBJ_EXTPEN, not OBJ_PEN.
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// DrawText formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// This and DT_BOTTOM take effect only together with DT_SINGLELINE. To centre wrapped text
// vertically, measure it first with DT_CALCRECT and offset the rectangle.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// Measures without drawing and writes the result into the caller's rectangle. Pass a copy if the
// original bounds are needed for the drawing call that follows.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------
TAMVERO_EXTERN_C_BEGIN

// Kernel.
TAMVERO_WIN32_API int WINAPI MulDiv(int number, int numerator, int denominator);
TAMVERO_WIN32_API HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
TAMVERO_WIN32_API DWORD WINAPI GetCurrentThreadId(void);
// The millisecond count wraps to zero after about 49.7 days. Subtract as DWORD and compare the
// difference: from 0xFFFFFFF0 to 0x00000010 gives 32, whereas comparing the two readings directly
// goes wrong at the wrap.
TAMVERO_WIN32_API DWORD WINAPI GetTickCount(void);
TAMVERO_WIN32_API DWORD WINAPI GetLastError(void);
TAMVERO_WIN32_API VOID WINAPI SetLastError(DWORD errorCode);
TAMVERO_WIN32_API VOID WINAPI Sleep(DWORD milliseconds);
TAMVERO_WIN32_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Type comes before name here, the reverse of FindResourceA. Both are LPCSTR, so swapped arguments
// compile and the lookup simply fails.
TAMVERO_WIN32_API HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name,
                                               WORD language);
// The steps run in order: find gives an HRSRC, this turns it into an HGLOBAL, LockResource gives
// the bytes, and SizeofResource takes the HRSRC again for the length. The bytes belong to the
// module and are not freed by the caller.
TAMVERO_WIN32_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
TAMVERO_WIN32_API LPVOID WINAPI LockResource(HGLOBAL resourceData);
TAMVERO_WIN32_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// Window classes.
TAMVERO_WIN32_API ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
TAMVERO_WIN32_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
TAMVERO_WIN32_API BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className,
                                            LPWNDCLASSA windowClass);
TAMVERO_WIN32_API BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR className,
                                              LPWNDCLASSEXA windowClass);
TAMVERO_WIN32_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);

// Windows.
TAMVERO_WIN32_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                              DWORD style, int x, int y, int width, int height,
                                              HWND parent, HMENU menu, HINSTANCE instance,
                                              LPVOID param);
TAMVERO_WIN32_API BOOL WINAPI DestroyWindow(HWND window);
TAMVERO_WIN32_API BOOL WINAPI ShowWindow(HWND window, int command);
TAMVERO_WIN32_API BOOL WINAPI UpdateWindow(HWND window);
TAMVERO_WIN32_API BOOL WINAPI IsWindow(HWND window);
TAMVERO_WIN32_API BOOL WINAPI IsWindowVisible(HWND window);
TAMVERO_WIN32_API HWND WINAPI GetParent(HWND window);
TAMVERO_WIN32_API HWND WINAPI GetDesktopWindow(void);
TAMVERO_WIN32_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
TAMVERO_WIN32_API BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
TAMVERO_WIN32_API BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width,
                                           int height, UINT flags);
TAMVERO_WIN32_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height,
                                         BOOL repaint);
// Converts a wanted client rectangle into the window rectangle around it, so left and top usually
// become negative when starting from 0, 0. Pass width and height as differences to
// CreateWindowExA, not right and bottom.
TAMVERO_WIN32_API BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu,
                                                 DWORD exStyle);
TAMVERO_WIN32_API BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
TAMVERO_WIN32_API int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int capacity);
TAMVERO_WIN32_API int WINAPI GetWindowTextLengthA(HWND window);
TAMVERO_WIN32_API LONG WINAPI GetWindowLongA(HWND window, int index);
TAMVERO_WIN32_API LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
TAMVERO_WIN32_API LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
// Returns the previous value, and a previous value of zero looks like failure. To tell them apart,
// call SetLastError(0) first and check GetLastError when the result is zero.
TAMVERO_WIN32_API LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
TAMVERO_WIN32_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
TAMVERO_WIN32_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);
TAMVERO_WIN32_API LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message,
                                                 WPARAM wParam, LPARAM lParam);

// Painting.
TAMVERO_WIN32_API BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
TAMVERO_WIN32_API BOOL WINAPI ValidateRect(HWND window, const RECT* rect);
TAMVERO_WIN32_API BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
TAMVERO_WIN32_API HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
TAMVERO_WIN32_API BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
TAMVERO_WIN32_API HDC WINAPI GetDC(HWND window);
// Pairs with GetDC. A context from CreateCompatibleDC goes to DeleteDC instead, and one from
// BeginPaint to EndPaint.
TAMVERO_WIN32_API int WINAPI ReleaseDC(HWND window, HDC dc);

// Messages and the message loop.
TAMVERO_WIN32_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TAMVERO_WIN32_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
TAMVERO_WIN32_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam);
TAMVERO_WIN32_API VOID WINAPI PostQuitMessage(int exitCode);
// Despite the BOOL type there are three outcomes: nonzero for a message, 0 for WM_QUIT and -1 for
// an error. A loop that tests only for nonzero would treat -1 as a message.
TAMVERO_WIN32_API BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin,
                                          UINT filterMax);
TAMVERO_WIN32_API BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin,
                                           UINT filterMax, UINT removeFlags);
TAMVERO_WIN32_API BOOL WINAPI TranslateMessage(const MSG* message);
TAMVERO_WIN32_API LRESULT WINAPI DispatchMessageA(const MSG* message);
TAMVERO_WIN32_API BOOL WINAPI WaitMessage(void);
// Call this before TranslateMessage and DispatchMessageA, and skip both when it returns nonzero,
// because the message has then already been processed, including Tab, Enter and Escape handling.
TAMVERO_WIN32_API BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message);

// Timers.
TAMVERO_WIN32_API UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs,
                                           TIMERPROC procedure);
// Stops further ticks but does not remove a WM_TIMER already in the queue, so the handler must
// tolerate one late tick.
TAMVERO_WIN32_API BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// Dialogs.
TAMVERO_WIN32_API HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName,
                                                 HWND parent, DLGPROC procedure, LPARAM initParam);
TAMVERO_WIN32_API HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance,
                                                         LPCDLGTEMPLATEA dialogTemplate,
                                                         HWND parent, DLGPROC procedure,
                                                         LPARAM initParam);
TAMVERO_WIN32_API LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam);
// Converts dialog units to pixels using the dialog's own font: horizontal values are scaled by the
// average character width over 4, vertical ones by its height over 8. With a 6 by 13 font, 100 by
// 40 units becomes 150 by 65 pixels.
TAMVERO_WIN32_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
TAMVERO_WIN32_API LONG WINAPI GetDialogBaseUnits(void);

// Icons, cursors, metrics.
TAMVERO_WIN32_API HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
TAMVERO_WIN32_API HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
TAMVERO_WIN32_API HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width,
                                           int height, UINT flags);
TAMVERO_WIN32_API BOOL WINAPI DestroyIcon(HICON icon);
TAMVERO_WIN32_API int WINAPI GetSystemMetrics(int index);

// Rectangles.
TAMVERO_WIN32_API BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
TAMVERO_WIN32_API BOOL WINAPI SetRectEmpty(LPRECT rect);
TAMVERO_WIN32_API BOOL WINAPI IsRectEmpty(const RECT* rect);
TAMVERO_WIN32_API BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
TAMVERO_WIN32_API BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
TAMVERO_WIN32_API BOOL WINAPI IntersectRect(LPRECT destination, const RECT* a, const RECT* b);
TAMVERO_WIN32_API BOOL WINAPI UnionRect(LPRECT destination, const RECT* a, const RECT* b);
TAMVERO_WIN32_API BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
TAMVERO_WIN32_API BOOL WINAPI PtInRect(const RECT* rect, POINT point);

// GDI objects and device contexts.
TAMVERO_WIN32_API HGDIOBJ WINAPI GetStockObject(int index);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// object, so that nothing is deleted while still in use by a context.
TAMVERO_WIN32_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
TAMVERO_WIN32_API BOOL WINAPI DeleteObject(HGDIOBJ object);
TAMVERO_WIN32_API DWORD WINAPI GetObjectType(HGDIOBJ object);
TAMVERO_WIN32_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT kind);
TAMVERO_WIN32_API int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
TAMVERO_WIN32_API HDC WINAPI CreateCompatibleDC(HDC dc);
TAMVERO_WIN32_API BOOL WINAPI DeleteDC(HDC dc);
TAMVERO_WIN32_API HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
TAMVERO_WIN32_API int WINAPI GetDeviceCaps(HDC dc, int index);
TAMVERO_WIN32_API HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
TAMVERO_WIN32_API HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                                           DWORD styleCount, const DWORD* styleEntries);
TAMVERO_WIN32_API HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
TAMVERO_WIN32_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
TAMVERO_WIN32_API HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation,
                                           int weight, DWORD italic, DWORD underline,
                                           DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                           DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
                                           LPCSTR faceName);
TAMVERO_WIN32_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);

// Colours and modes of text output.
TAMVERO_WIN32_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
TAMVERO_WIN32_API COLORREF WINAPI GetTextColor(HDC dc);
TAMVERO_WIN32_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
TAMVERO_WIN32_API COLORREF WINAPI GetBkColor(HDC dc);
TAMVERO_WIN32_API int WINAPI SetBkMode(HDC dc, int mode);
TAMVERO_WIN32_API int WINAPI GetBkMode(HDC dc);

// Text.
TAMVERO_WIN32_API BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
TAMVERO_WIN32_API int WINAPI DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
TAMVERO_WIN32_API BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
TAMVERO_WIN32_API BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
TAMVERO_WIN32_API int WINAPI GetTextFaceA(HDC dc, int capacity, LPSTR faceName);

// Lines, shapes, pixels.
TAMVERO_WIN32_API BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws up to but not including the end point, then makes that point the current position, so
// consecutive calls join without drawing a shared pixel twice.
TAMVERO_WIN32_API BOOL WINAPI LineTo(HDC dc, int x, int y);
TAMVERO_WIN32_API BOOL WINAPI Polyline(HDC dc, const POINT* points, int count);
TAMVERO_WIN32_API BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
TAMVERO_WIN32_API BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
TAMVERO_WIN32_API int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
TAMVERO_WIN32_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF colour);
TAMVERO_WIN32_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
TAMVERO_WIN32_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height,
                                     HDC source, int sourceX, int sourceY, DWORD rop);

// Regions.
TAMVERO_WIN32_API HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode);
TAMVERO_WIN32_API HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
TAMVERO_WIN32_API BOOL WINAPI FillRgn(HDC dc, HRGN region, HBRUSH brush);
TAMVERO_WIN32_API int WINAPI GetRgnBox(HRGN region, LPRECT rect);
TAMVERO_WIN32_API BOOL WINAPI PtInRegion(HRGN region, int x, int y);

// Linkage ends here because the wrappers below are C++ inline functions that need no exported
// symbol of their own.
TAMVERO_EXTERN_C_END

// The character-set-neutral names, as the platform's headers map them without UNICODE.
#ifdef __cplusplus
inline ATOM RegisterClassEx(const WNDCLASSEXA* c) { return RegisterClassExA(c); }
// Being functions and not macros, these names respect scope and leave a class's own PostMessage or
// GetMessage member untouched. They exist only in C++; C code calls the names ending in A.
inline ATOM RegisterClass(const WNDCLASSA* c) { return RegisterClassA(c); }
inline BOOL GetClassInfoEx(HINSTANCE i, LPCSTR n, LPWNDCLASSEXA c) {
    return GetClassInfoExA(i, n, c);
}
inline HWND CreateWindowEx(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w,
                           int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(ex, cls, name, style, x, y, w, h, parent, menu, instance, param);
}
// Supplies 0 for the extended style and passes the rest on. Windows needing WS_EX_* bits must go
// through CreateWindowEx.
inline HWND CreateWindowA(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, instance, param);
}
inline LRESULT DefWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}
inline BOOL PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(w, m, wp, lp); }
inline LRESULT SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return SendMessageA(w, m, wp, lp);
}
inline BOOL GetMessage(LPMSG m, HWND w, UINT lo, UINT hi) { return GetMessageA(m, w, lo, hi); }
inline BOOL PeekMessage(LPMSG m, HWND w, UINT lo, UINT hi, UINT r) {
    return PeekMessageA(m, w, lo, hi, r);
}
inline LRESULT DispatchMessage(const MSG* m) { return DispatchMessageA(m); }
inline LONG_PTR GetWindowLongPtr(HWND w, int i) { return GetWindowLongPtrA(w, i); }
inline LONG_PTR SetWindowLongPtr(HWND w, int i, LONG_PTR v) { return SetWindowLongPtrA(w, i, v); }
inline HWND CreateDialogParam(HINSTANCE i, LPCSTR t, HWND p, DLGPROC d, LPARAM l) {
    return CreateDialogParamA(i, t, p, d, l);
}
inline HWND CreateDialogIndirectParam(HINSTANCE i, LPCDLGTEMPLATEA t, HWND p, DLGPROC d, LPARAM l) {
    return CreateDialogIndirectParamA(i, t, p, d, l);
}
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
inline HCURSOR LoadCursor(HINSTANCE i, LPCSTR n) { return LoadCursorA(i, n); }
inline HANDLE LoadImage(HINSTANCE i, LPCSTR n, UINT t, int w, int h, UINT f) {
    return LoadImageA(i, n, t, w, h, f);
}
inline BOOL TextOut(HDC d, int x, int y, LPCSTR s, int n) { return TextOutA(d, x, y, s, n); }
inline int DrawText(HDC d, LPCSTR s, int n, LPRECT r, UINT f) { return DrawTextA(d, s, n, r, f); }
inline BOOL GetTextExtentPoint32(HDC d, LPCSTR s, int n, LPSIZE z) {
    return GetTextExtentPoint32A(d, s, n, z);
}
inline BOOL GetTextMetrics(HDC d, LPTEXTMETRICA m) { return GetTextMetricsA(d, m); }
inline HMODULE GetModuleHandle(LPCSTR n) { return GetModuleHandleA(n); }
#endif

#endif  // TAMVERO_PLATFORM_WIN32_WINDOWS_H
