// Shared internals of the windowing layer; not part of its interface.
#ifndef TAMVERO_PLATFORM_WIN32_INTERNAL_H
#define TAMVERO_PLATFORM_WIN32_INTERNAL_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/tamvero_win32.h"

namespace tamvero_win32 {

// ----- pixel surfaces ----------------------------------------------------------------------------

// Pixel storage behind a window's client area and behind a picture is at most this many pixels on
// a side; a larger window keeps its size, and drawing beyond the stored part is clipped.
constexpr int kMaxSurfaceSide = 4096;
// Largest bitmap CreateCompatibleBitmap makes (pixels).
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// 32-bit pixels, row by row from the top, each a COLORREF.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    void resize(int newWidth, int newHeight, bool keepContents);
};

// The part of a surface that one drawing call may write: the surface bounds intersected with the
// device context's clip rectangle. Coordinates are 64-bit so that no caller value overflows.
struct Canvas {
    COLORREF* pixels = nullptr;
    int stride = 0;
    int64_t clipLeft = 0;
    int64_t clipTop = 0;
    int64_t clipRight = 0;   // exclusive
    int64_t clipBottom = 0;  // exclusive

    bool empty() const {
        return pixels == nullptr || clipLeft >= clipRight || clipTop >= clipBottom;
    }
    bool contains(int64_t x, int64_t y) const {
        return x >= clipLeft && x < clipRight && y >= clipTop && y < clipBottom;
    }
    void plot(int64_t x, int64_t y, COLORREF colour) const {
        if (contains(x, y)) {
            pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] =
                colour;
        }
    }
    COLORREF& at(int64_t x, int64_t y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) +
                      static_cast<size_t>(x)];
    }
    // Fills columns [left, right) of one row, clipped.
    void span(int64_t y, int64_t left, int64_t right, COLORREF colour) const;
    // Blends a colour with coverage 0..255 into one pixel, clipped.
    void blend(int64_t x, int64_t y, COLORREF colour, unsigned coverage) const;
};

// ----- GDI objects ---------------------------------------------------------------------------------

enum class ObjectKind { Pen, Brush, Font, Region, Bitmap, DeviceContext, Icon };

struct GdiObject {
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    ObjectKind kind;
    bool stock = false;          // never deleted, never counted
    bool counted = true;         // false for objects the layer shares (loaded icons, picture fonts)
    int selections = 0;          // device contexts it is selected into
    bool deletePending = false;  // DeleteObject while selected: freed when last deselected
};

struct Pen : GdiObject {
    Pen() : GdiObject(ObjectKind::Pen) {}
    int style = PS_SOLID;  // PS_SOLID .. PS_ALTERNATE
    int width = 1;
    COLORREF colour = 0;
    bool extended = false;
    bool cosmetic = true;
};

struct Brush : GdiObject {
    Brush() : GdiObject(ObjectKind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF colour = 0;
};

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(ObjectKind::Bitmap) {}
    Surface surface;
};

struct Region : GdiObject {
    Region() : GdiObject(ObjectKind::Region) {}
    std::vector<POINT> points;  // empty for a rectangle region
    int fillMode = WINDING;
    RECT rect{};  // the rectangle of a rectangle region
    RECT box{};   // bounding box, right and bottom exclusive
    int complexity = NULLREGION;
    // A polygon's spans as measuring found them, kept when they are few: row y's [left, right)
    // pairs are spans[rowStarts[y - spansTop]] up to spans[rowStarts[y - spansTop + 1]].
    bool spansKept = false;
    int64_t spansTop = 0;
    std::vector<uint32_t> rowStarts;
    std::vector<std::array<LONG, 2>> spans;
};

struct FontFace;  // FreeType face with its file, shared by the fonts that use it
struct Glyph;     // a rendered character of one font

struct Font : GdiObject {
    Font() : GdiObject(ObjectKind::Font) {}
    LOGFONTA log{};
    std::shared_ptr<FontFace> face;
    int pixelsPerEm = 0;
    int pixelsPerEmX = 0;
    TEXTMETRICA metrics{};
    bool antialiased = true;
    std::optional<bool> sizeAccepted;  // whether FreeType takes the pixel size, asked on first use
    std::array<std::shared_ptr<Glyph>, 256>
        glyphs;  // rendered on first use, released with the font
};

struct Icon : GdiObject {
    Icon() : GdiObject(ObjectKind::Icon) {}
    TAMVERO_ICON_INFO info{};
    Surface image;
    HINSTANCE module = nullptr;
    bool shared = false;
};

enum class DcTarget { Memory, Window, Screen };

struct DeviceContext : GdiObject {
    DeviceContext() : GdiObject(ObjectKind::DeviceContext) {}
    DcTarget target = DcTarget::Screen;
    HWND window = nullptr;
    bool hasClip = false;
    RECT clip{};  // paint DCs: the paint rectangle
    Bitmap* bitmap = nullptr;
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    Font* font = nullptr;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backgroundColour = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
    int64_t positionX = 0;
    int64_t positionY = 0;
    uint64_t styleStep = 0;  // position in the pen's dash pattern, continued across segments
};

// One lock serialises GDI: object table, drawing, FreeType. Drawing calls run no user code.
std::mutex& gdiMutex();

// Looks a handle up in the object table (caller holds gdiMutex); null when it is not a live object
// of that kind.
GdiObject* findObject(HGDIOBJ handle);
template <class T>
T* findObjectOf(HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = findObject(handle);
    return object != nullptr && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
// Adds an object to the table and counts it (caller holds gdiMutex).
HGDIOBJ registerObject(std::unique_ptr<GdiObject> object);
// Removes and frees an object (caller holds gdiMutex).
void destroyObject(GdiObject* object);

// Stock objects (caller holds gdiMutex).
GdiObject* stockObject(int index);
Bitmap* defaultBitmap();

// Live-object counters by kind.
void countObject(ObjectKind kind, int delta);
void countWindow(int delta);
void countTimer(int delta);
void countDeletedWhileSelected();

// The canvas a device context draws on (caller holds gdiMutex).
Canvas canvasOf(DeviceContext* dc);
// The client surface of a window (caller holds gdiMutex); null for no window.
Surface* windowSurface(HWND window);

// Device context for a window (caller holds gdiMutex).
DeviceContext* createWindowDC(HWND window, const RECT* paintClip);

// Text (caller holds gdiMutex).
Font* defaultFont();
SIZE measureText(Font* font, const char* text, size_t length);
void drawText(DeviceContext* dc, const Canvas& canvas, int64_t x, int64_t y, const char* text,
              size_t length);
std::unique_ptr<Font> makeFont(const LOGFONTA& log);

// Pixel copying between surfaces (clipped on both sides).
void copyPixels(const Surface& source, int sourceX, int sourceY, int width, int height,
                const Canvas& destination, int64_t destinationX, int64_t destinationY);

// ----- windows -------------------------------------------------------------------------------------

// Non-client frame of a window style: border on each side and the caption height.
struct FrameMetrics {
    int border = 0;
    int caption = 0;
};
FrameMetrics frameMetrics(DWORD style);

// Capture support: the pieces of a window the picture needs (owner of the window table answers).
struct WindowPictureInfo {
    bool valid = false;
    bool visible = false;
    DWORD style = 0;
    RECT windowRect{};  // relative to the parent's client area (top-level: screen)
    std::string title;
    std::vector<HWND> children;  // bottom to top
};
WindowPictureInfo windowPictureInfo(HWND window);

// Resources.
const std::vector<uint8_t>* findResourceBytes(HINSTANCE module, LPCSTR type, LPCSTR name);

// Converts a zero-terminated UTF-16 string to UTF-8.
std::string utf16ToUtf8(const WCHAR* text, size_t length);

// The dialog window class (registered by the window layer at start).
extern const char* const dialogClassName;

}  // namespace tamvero_win32

#endif  // TAMVERO_PLATFORM_WIN32_INTERNAL_H
