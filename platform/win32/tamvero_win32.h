// Extensions of the windowing layer that the platform itself does not have: module handles and
// resource tables for libraries loaded on Linux, pixel read-back of bitmaps, device contexts and
// windows as the screen would show them, PNG output, live-object counters and queue helpers for
// tests and for the host application.
#ifndef TAMVERO_PLATFORM_WIN32_TAMVERO_WIN32_H
#define TAMVERO_PLATFORM_WIN32_TAMVERO_WIN32_H

#include "platform/win32/windows.h"

// Capacity of each thread's posted-message queue. The storage is allocated when the queue is made
// (on the first window, timer or message call of the owning thread), so PostMessageA never
// allocates; a post to a full queue fails with ERROR_NOT_ENOUGH_QUOTA.
#define TAMVERO_POST_QUEUE_CAPACITY 4096

// One resource of a module: type and name are integer ids (MAKEINTRESOURCEA) or strings.
typedef struct TAMVERO_RESOURCE {
    LPCSTR type;
    LPCSTR name;
    WORD language;  // MAKELANGID value, e.g. 1033 (English, US) or 1040 (Italian)
    const void* data;
    DWORD size;
} TAMVERO_RESOURCE;

// Icon group directory (RT_GROUP_ICON data): the header followed by idCount entries, each naming
// the RT_ICON resource (nId) that holds the image (a BITMAPINFOHEADER DIB with its XOR and AND
// masks, or a PNG stream).
#pragma pack(push, 2)
typedef struct TAMVERO_GRPICONDIR {
    WORD idReserved;  // 0
    WORD idType;      // 1 for icons
    WORD idCount;
} TAMVERO_GRPICONDIR;
typedef struct TAMVERO_GRPICONDIRENTRY {
    BYTE bWidth;       // 0 means 256
    BYTE bHeight;      // 0 means 256
    BYTE bColorCount;  // 0 for 8 bits per pixel and more
    BYTE bReserved;
    WORD wPlanes;
    WORD wBitCount;
    DWORD dwBytesInRes;
    WORD nId;
} TAMVERO_GRPICONDIRENTRY;
#pragma pack(pop)

// Live objects by kind. A window's own client surface is not counted as a bitmap; stock objects,
// the memory DC's initial bitmap and shared icons (LoadIconA, LoadImageA with LR_SHARED: kept with
// the module's resources until TamveroUnregisterResources) are never counted.
typedef struct TAMVERO_LIVE_COUNTS {
    LONG windows;
    LONG deviceContexts;  // memory DCs and window DCs not yet released
    LONG pens;
    LONG brushes;
    LONG fonts;
    LONG regions;
    LONG bitmaps;
    LONG timers;
    LONG icons;                 // icons from LoadImageA without LR_SHARED, until DestroyIcon
    LONG deletedWhileSelected;  // DeleteObject calls on an object still selected into a DC (total)
} TAMVERO_LIVE_COUNTS;

// A picture: width x height pixels, row by row from the top, each a COLORREF (0x00BBGGRR).
typedef struct TAMVERO_IMAGE {
    int width;
    int height;
    COLORREF* pixels;
} TAMVERO_IMAGE;

// What LoadIconA / LoadImageA chose from an icon group.
typedef struct TAMVERO_ICON_INFO {
    int width;
    int height;
    int bitCount;
    WORD groupId;  // the RT_GROUP_ICON id, 0 for a system icon
    WORD imageId;  // the RT_ICON id of the chosen image
} TAMVERO_ICON_INFO;

TAMVERO_EXTERN_C_BEGIN

// Module handle of the shared object (or program) that contains the address: what a library's
// DllMain receives. GetModuleHandleA(NULL) is the program's.
TAMVERO_WIN32_API HINSTANCE TamveroModuleFromAddress(const void* address);

// Registers resources under a module handle (the bytes are copied). A resource with the same type,
// name and language replaces the earlier one. FALSE for a null module or entry list.
TAMVERO_WIN32_API BOOL TamveroRegisterResources(HINSTANCE module, const TAMVERO_RESOURCE* entries,
                                                UINT count);
// Drops every resource of the module (at library unload).
TAMVERO_WIN32_API BOOL TamveroUnregisterResources(HINSTANCE module);

TAMVERO_WIN32_API VOID TamveroGetLiveCounts(TAMVERO_LIVE_COUNTS* counts);

// Pixel read-back. Each fills *image with a new picture that TamveroFreeImage releases.
// A bitmap; the bitmap selected into a memory DC or the client surface behind a window DC;
// a window's own client surface (without its children); a window as the screen shows it: its frame
// and, for a caption, a title bar with its title, then its client area with its visible children
// (and theirs) composed over it.
TAMVERO_WIN32_API BOOL TamveroReadBitmap(HBITMAP bitmap, TAMVERO_IMAGE* image);
TAMVERO_WIN32_API BOOL TamveroReadDC(HDC dc, TAMVERO_IMAGE* image);
TAMVERO_WIN32_API BOOL TamveroReadWindowClient(HWND window, TAMVERO_IMAGE* image);
TAMVERO_WIN32_API BOOL TamveroCaptureWindow(HWND window, TAMVERO_IMAGE* image);
TAMVERO_WIN32_API VOID TamveroFreeImage(TAMVERO_IMAGE* image);

// Writes a picture as an 8-bit RGB PNG (libpng). FALSE when the file cannot be written.
TAMVERO_WIN32_API BOOL TamveroWritePng(const TAMVERO_IMAGE* image, const char* path);
// TamveroCaptureWindow followed by TamveroWritePng.
TAMVERO_WIN32_API BOOL TamveroWriteWindowPng(HWND window, const char* path);

// Dispatches everything the calling thread has pending: posted and thread messages, paints of its
// invalid windows and its due timers, without waiting. Returns the number of messages handled;
// a WM_QUIT is left in the queue and ends the pumping.
TAMVERO_WIN32_API UINT TamveroPumpMessages(void);
// Pumps for the given time, waiting for messages in between (timers fire meanwhile).
TAMVERO_WIN32_API UINT TamveroPumpMessagesFor(DWORD milliseconds);

// Plays the user's part on a top-level window: an interactive size loop (WM_ENTERSIZEMOVE, the
// new size through SetWindowPos, WM_EXITSIZEMOVE) and an interactive move (the same bracket around
// a move, which sends WM_MOVE). Sizes and positions are of the whole window. Owner thread only.
TAMVERO_WIN32_API BOOL TamveroInteractiveResize(HWND window, int width, int height);
TAMVERO_WIN32_API BOOL TamveroInteractiveMove(HWND window, int x, int y);

TAMVERO_WIN32_API BOOL TamveroGetIconInfo(HICON icon, TAMVERO_ICON_INFO* info);

TAMVERO_EXTERN_C_END

#endif  // TAMVERO_PLATFORM_WIN32_TAMVERO_WIN32_H
