// GDI object table, stock objects, device contexts, selection and deletion, pens, brushes and
// bitmaps, device capabilities and the live-object counters.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/win32/internal.h"

namespace tamvero_win32 {

namespace {

// Reported by GetDeviceCaps for both axes. The screen size below is what any DC other than a
// memory DC reports as its resolution.
constexpr int kPixelsPerInch = 96;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The counters are atomic so that TamveroGetLiveCounts can read them without taking gdiMutex.
struct Counters {
    std::atomic<LONG> windows{0};
    std::atomic<LONG> deviceContexts{0};
    std::atomic<LONG> pens{0};
    std::atomic<LONG> brushes{0};
    std::atomic<LONG> fonts{0};
    std::atomic<LONG> regions{0};
    std::atomic<LONG> bitmaps{0};
    std::atomic<LONG> timers{0};
    std::atomic<LONG> icons{0};
    std::atomic<LONG> deletedWhileSelected{0};
};

Counters& counters() {
    static Counters instance;
    return instance;
}

// A handle is simply the address of an object, and being in live is what makes it valid. Stock
// objects are owned by the stock vector; other registered objects are held only as raw pointers in
// live, until destroyObject deletes them.
struct ObjectTable {
    std::unordered_set<GdiObject*> live;
    std::vector<std::unique_ptr<GdiObject>> stock;
    // Zero-initialised, so an index inside the range that has no stock object here yields null.
    GdiObject* stockByIndex[DEFAULT_GUI_FONT + 1] = {};
    // Doubles as the flag that the stock objects exist, which is why ensureStock sets it last.
    Bitmap* initialBitmap = nullptr;
};

// Lives for the whole process: windows and DCs may still be released while statics are destroyed.
ObjectTable& table() {
    static ObjectTable* instance = new ObjectTable;
    return *instance;
}

// Inserts into the table directly instead of calling registerObject, which would call ensureStock
// again before its flag is set and recurse without end. It also bypasses countObject, so stock
// objects add nothing here to the live counts.
template <class T>
T* addStock(std::unique_ptr<T> object) {
    object->stock = true;
    // The plain pointer has to be taken before the move below empties the unique_ptr.
    T* raw = object.get();
    table().live.insert(raw);
    table().stock.push_back(std::move(object));
    return raw;
}

Brush* makeStockBrush(UINT style, COLORREF colour) {
    auto brush = std::make_unique<Brush>();
    brush->style = style;
    brush->colour = colour;
    return addStock(std::move(brush));
}

Pen* makeStockPen(int style, COLORREF colour) {
    auto pen = std::make_unique<Pen>();
    pen->style = style;
    pen->colour = colour;
    return addStock(std::move(pen));
}

// Stock objects are made once, on first use, under gdiMutex.
void ensureStock() {
    ObjectTable& t = table();
    if (t.initialBitmap != nullptr) {
        return;
    }
    t.stockByIndex[WHITE_BRUSH] = makeStockBrush(BS_SOLID, RGB(255, 255, 255));
    t.stockByIndex[LTGRAY_BRUSH] = makeStockBrush(BS_SOLID, RGB(192, 192, 192));
    t.stockByIndex[GRAY_BRUSH] = makeStockBrush(BS_SOLID, RGB(128, 128, 128));
    t.stockByIndex[DKGRAY_BRUSH] = makeStockBrush(BS_SOLID, RGB(64, 64, 64));
    t.stockByIndex[BLACK_BRUSH] = makeStockBrush(BS_SOLID, RGB(0, 0, 0));
    t.stockByIndex[NULL_BRUSH] = makeStockBrush(BS_NULL, 0);
    t.stockByIndex[WHITE_PEN] = makeStockPen(PS_SOLID, RGB(255, 255, 255));
    t.stockByIndex[BLACK_PEN] = makeStockPen(PS_SOLID, RGB(0, 0, 0));
    t.stockByIndex[NULL_PEN] = makeStockPen(PS_NULL, 0);
    LOGFONTA system{};
    // A negative lfHeight asks for a character height in pixels, not a cell height.
    system.lfHeight = -13;
    system.lfWeight = FW_BOLD;
    std::strcpy(system.lfFaceName, "System");
    t.stockByIndex[SYSTEM_FONT] = addStock(makeFont(system));
    LOGFONTA gui{};
    gui.lfHeight = -11;
    gui.lfWeight = FW_NORMAL;
    std::strcpy(gui.lfFaceName, "MS Shell Dlg");
    t.stockByIndex[DEFAULT_GUI_FONT] = addStock(makeFont(gui));
    // Every new memory DC starts with this one black pixel selected. Storing it completes the
    // setup, so later calls return at the top.
    auto initial = std::make_unique<Bitmap>();
    initial->surface.resize(1, 1, false);
    t.initialBitmap = addStock(std::move(initial));
}

// The count is the number of DC slots that hold the object. DeleteObject consults it to choose
// between freeing at once and deferring.
void select(GdiObject* object) {
    if (object != nullptr) {
        ++object->selections;
    }
}

// Drops one selection; an object whose deletion was asked while selected goes now.
void deselect(GdiObject* object) {
    if (object == nullptr) {
        return;
    }
    // An object pending deletion in two DCs goes from 2 to 1 here and survives, then from 1 to 0
    // and is destroyed. Stock objects never get deletePending, because DeleteObject returns before
    // setting it.
    --object->selections;
    if (object->selections <= 0 && object->deletePending) {
        destroyObject(object);
    }
}

}  // namespace

// Guards the object table, the stock objects and the state of the objects. It is not recursive:
// the public entry points lock it once, and the internal helpers expect it to be held already, so
// a helper must not call back into a locking function.
std::mutex& gdiMutex() {
    static std::mutex instance;
    return instance;
}

// Negative sizes become 0, and pixels that are not carried over start as 0, which is black. The
// pixel storage is replaced, so a Canvas made earlier from this surface must not be used
// afterwards.
void Surface::resize(int newWidth, int newHeight, bool keepContents) {
    newWidth = std::max(newWidth, 0);
    newHeight = std::max(newHeight, 0);
    // Both factors are widened before the multiplication, so the product is not computed in int.
    std::vector<COLORREF> fresh(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), 0);
    if (keepContents) {
        const int rows = std::min(height, newHeight);
        const int columns = std::min(width, newWidth);
        for (int y = 0; y < rows; ++y) {
            // Rows are copied one at a time because the row length changes. Going from 4 x 3 to 6
            // x 2 copies 4 pixels for each of 2 rows, with row 1 moving from offset 4 to offset 6.
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, columns,
                        fresh.begin() + static_cast<ptrdiff_t>(y) * newWidth);
        }
    }
    // The old width is still the source row length in the loop above, so the size fields may
    // change only after the copy.
    pixels.swap(fresh);
    width = newWidth;
    height = newHeight;
}

// Fills the half-open run from left up to but not including right. With a clip of 0 to 100, a span
// from -5 to 10 writes the ten pixels 0 to 9.
void Canvas::span(int64_t y, int64_t left, int64_t right, COLORREF colour) const {
    if (y < clipTop || y >= clipBottom) {
        return;
    }
    left = std::max(left, clipLeft);
    right = std::min(right, clipRight);
    if (left >= right) {
        return;
    }
    // The clip tests must come before this: a negative y would turn into a huge value in the cast
    // to size_t.
    COLORREF* first = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + left;
    const auto count = static_cast<size_t>(right - left);
    // A short run pixel by pixel; a long one by copying its filled start onto the rest in doubling
    // steps, which the C library does many pixels at a time.
    constexpr size_t kPixelByPixel = 32;
    size_t filled = std::min(count, kPixelByPixel);
    std::fill_n(first, filled, colour);
    // For 100 pixels, 32 are filled one by one, then 32 and 36 are copied, giving 64 and 100. A
    // chunk is never longer than the filled part, so the two memcpy ranges cannot overlap.
    while (filled < count) {
        const size_t chunk = std::min(filled, count - filled);
        std::memcpy(first + filled, first, chunk * sizeof(COLORREF));
        filled += chunk;
    }
}

void Canvas::blend(int64_t x, int64_t y, COLORREF colour, unsigned coverage) const {
    if (!contains(x, y) || coverage == 0) {
        return;
    }
    COLORREF& pixel = at(x, y);
    // Full coverage stores the colour directly. It also keeps 255 - coverage below from wrapping
    // round for values above 255, since the type is unsigned.
    if (coverage >= 255) {
        pixel = colour;
        return;
    }
    auto mix = [coverage](unsigned over, unsigned under) {
        // The two weights add up to 255, and adding 127 rounds to the nearest value. For example,
        // 200 over 100 at coverage 64 gives (12800 + 19100 + 127) / 255 = 125.
        return static_cast<unsigned>((over * coverage + under * (255 - coverage) + 127) / 255);
    };
    pixel = RGB(mix(GetRValue(colour), GetRValue(pixel)), mix(GetGValue(colour), GetGValue(pixel)),
                mix(GetBValue(colour), GetBValue(pixel)));
}

// The address is looked up in the live set before anything is read through it, so a stale or
// foreign handle gives null without being dereferenced. Caller holds gdiMutex.
GdiObject* findObject(HGDIOBJ handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    ensureStock();
    auto* object = static_cast<GdiObject*>(handle);
    return table().live.count(object) != 0 ? object : nullptr;
}

// Takes over ownership: after release the object belongs to the table and only destroyObject
// deletes it. Caller holds gdiMutex.
HGDIOBJ registerObject(std::unique_ptr<GdiObject> object) {
    if (!object) {
        return nullptr;
    }
    ensureStock();
    GdiObject* raw = object.release();
    table().live.insert(raw);
    if (raw->counted) {
        countObject(raw->kind, 1);
    }
    return raw;
}

// Does not look at the selection count, so callers must make sure that no DC still points to the
// object. Null and stock objects are ignored.
void destroyObject(GdiObject* object) {
    if (object == nullptr || object->stock) {
        return;
    }
    // Leaving the live set first means the handle no longer resolves, and the kind has to be read
    // for the counter before the delete.
    table().live.erase(object);
    if (object->counted) {
        countObject(object->kind, -1);
    }
    delete object;
}

GdiObject* stockObject(int index) {
    ensureStock();
    if (index < 0 || index > DEFAULT_GUI_FONT) {
        return nullptr;
    }
    return table().stockByIndex[index];
}

Bitmap* defaultBitmap() {
    ensureStock();
    return table().initialBitmap;
}

// registerObject passes 1 and destroyObject passes -1, both under the object's counted flag, so
// the flag must not change while the object is registered.
void countObject(ObjectKind kind, int delta) {
    Counters& c = counters();
    switch (kind) {
    case ObjectKind::Pen: c.pens += delta; break;
    case ObjectKind::Brush: c.brushes += delta; break;
    case ObjectKind::Font: c.fonts += delta; break;
    case ObjectKind::Region: c.regions += delta; break;
    case ObjectKind::Bitmap: c.bitmaps += delta; break;
    case ObjectKind::DeviceContext: c.deviceContexts += delta; break;
    case ObjectKind::Icon: c.icons += delta; break;
    }
}

void countWindow(int delta) { counters().windows += delta; }
void countTimer(int delta) { counters().timers += delta; }
void countDeletedWhileSelected() { ++counters().deletedWhileSelected; }

// Returns an untouched default canvas when there is nothing to draw on, as for a null DC, a screen
// DC or a surface without area. The result points into the surface's own pixels, so it is good
// only while gdiMutex is held and the surface is neither resized nor destroyed.
Canvas canvasOf(DeviceContext* dc) {
    Canvas canvas;
    if (dc == nullptr) {
        return canvas;
    }
    Surface* surface = nullptr;
    if (dc->target == DcTarget::Memory) {
        surface = dc->bitmap != nullptr ? &dc->bitmap->surface : nullptr;
    } else if (dc->target == DcTarget::Window) {
        surface = windowSurface(dc->window);
    }
    if (surface == nullptr || surface->width <= 0 || surface->height <= 0) {
        return canvas;
    }
    canvas.pixels = surface->pixels.data();
    canvas.stride = surface->width;
    canvas.clipRight = surface->width;
    canvas.clipBottom = surface->height;
    // The clip can only shrink the drawable area. A clip from 10 to 50 on a surface 30 pixels wide
    // leaves 10 to 30, and one wholly outside leaves left at or beyond right, which span rejects.
    if (dc->hasClip) {
        canvas.clipLeft = std::max<int64_t>(canvas.clipLeft, dc->clip.left);
        canvas.clipTop = std::max<int64_t>(canvas.clipTop, dc->clip.top);
        canvas.clipRight = std::min<int64_t>(canvas.clipRight, dc->clip.right);
        canvas.clipBottom = std::min<int64_t>(canvas.clipBottom, dc->clip.bottom);
    }
    return canvas;
}

// A null window makes a screen DC. The paint clip is copied, so the caller's rectangle need not
// outlive the call. Caller holds gdiMutex.
DeviceContext* createWindowDC(HWND window, const RECT* paintClip) {
    auto dc = std::make_unique<DeviceContext>();
    dc->target = window != nullptr ? DcTarget::Window : DcTarget::Screen;
    dc->window = window;
    if (paintClip != nullptr) {
        dc->hasClip = true;
        dc->clip = *paintClip;
    }
    dc->pen = static_cast<Pen*>(stockObject(BLACK_PEN));
    dc->brush = static_cast<Brush*>(stockObject(WHITE_BRUSH));
    dc->font = defaultFont();
    // Even stock objects are counted as selected, so that releaseDC can drop every held object in
    // the same way.
    select(dc->pen);
    select(dc->brush);
    select(dc->font);
    return static_cast<DeviceContext*>(registerObject(std::move(dc)));
}

void copyPixels(const Surface& source, int sourceX, int sourceY, int width, int height,
                const Canvas& destination, int64_t destinationX, int64_t destinationY) {
    if (destination.empty() || width <= 0 || height <= 0) {
        return;
    }
    // Clip against the source bounds, then against the destination canvas.
    int64_t sx = sourceX;
    int64_t sy = sourceY;
    int64_t dx = destinationX;
    int64_t dy = destinationY;
    int64_t w = width;
    int64_t h = height;
    auto clipStart = [](int64_t& s, int64_t& d, int64_t& extent, int64_t lowS, int64_t lowD) {
        // Source and destination starts move by the same amount, so each pixel keeps its partner.
        // With s = -3, d = 5, an extent of 10 and a destination limit of 10, the shift is max(3,
        // 5) = 5, leaving s = 2, d = 10 and an extent of 5.
        const int64_t shift = std::max(lowS - s, lowD - d);
        if (shift > 0) {
            s += shift;
            d += shift;
            extent -= shift;
        }
    };
    clipStart(sx, dx, w, 0, destination.clipLeft);
    clipStart(sy, dy, h, 0, destination.clipTop);
    // The starts are inside both areas by now, so the extent is cut to what remains up to the
    // nearer end. It may drop to zero or below, which means no overlap.
    w = std::min({w, static_cast<int64_t>(source.width) - sx, destination.clipRight - dx});
    h = std::min({h, static_cast<int64_t>(source.height) - sy, destination.clipBottom - dy});
    if (w <= 0 || h <= 0) {
        return;
    }
    // A blit within one surface moving down copies from the bottom row up, and rows move with
    // memmove, so that no source pixel is overwritten before it is read.
    const bool upwards = destination.pixels == source.pixels.data() && dy > sy;
    for (int64_t step = 0; step < h; ++step) {
        const int64_t row = upwards ? h - 1 - step : step;
        const COLORREF* from = source.pixels.data() + (sy + row) * source.width + sx;
        std::memmove(&destination.at(dx, dy + row), from,
                     static_cast<size_t>(w) * sizeof(COLORREF));
    }
}

}  // namespace tamvero_win32

using namespace tamvero_win32;

namespace {

DeviceContext* findDC(HDC dc) { return findObjectOf<DeviceContext>(dc, ObjectKind::DeviceContext); }

// Raises a width of 0 or less to 1 and drops the top byte of the colour, leaving the three
// channels. Caller holds gdiMutex.
HPEN registerPen(int style, int width, COLORREF colour, bool extended, bool cosmetic) {
    auto pen = std::make_unique<Pen>();
    pen->style = style;
    pen->width = std::max(width, 1);
    pen->colour = colour & 0x00FFFFFF;
    pen->extended = extended;
    pen->cosmetic = cosmetic;
    return static_cast<HPEN>(registerObject(std::move(pen)));
}

// Releases what a device context holds: its selections, and its own default bitmap reference.
void releaseDC(DeviceContext* dc) {
    // The pointers are copied out first because the DC is destroyed before its objects are
    // deselected. Deselecting may in turn free an object whose deletion was waiting on this DC. A
    // window DC has no bitmap, and deselect accepts null.
    GdiObject* held[] = {dc->pen, dc->brush, dc->font, dc->bitmap};
    dc->pen = nullptr;
    dc->brush = nullptr;
    dc->font = nullptr;
    dc->bitmap = nullptr;
    destroyObject(dc);
    for (GdiObject* object : held) {
        deselect(object);
    }
}

}  // namespace

// Takes no lock, so each number is read atomically but the set is not a single snapshot: objects
// may come and go between two reads.
void TamveroGetLiveCounts(TAMVERO_LIVE_COUNTS* out) {
    if (out == nullptr) {
        return;
    }
    Counters& c = counters();
    out->windows = c.windows;
    out->deviceContexts = c.deviceContexts;
    out->pens = c.pens;
    out->brushes = c.brushes;
    out->fonts = c.fonts;
    out->regions = c.regions;
    out->bitmaps = c.bitmaps;
    out->timers = c.timers;
    out->icons = c.icons;
    out->deletedWhileSelected = c.deletedWhileSelected;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    return stockObject(index);
}

HGDIOBJ WINAPI SelectObject(HDC dcHandle, HGDIOBJ objectHandle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(dcHandle);
    GdiObject* object = findObject(objectHandle);
    // An object pending deletion is still in the live set, so it has to be refused here or it
    // would gain a new selection.
    if (dc == nullptr || object == nullptr || object->deletePending) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    GdiObject* previous = nullptr;
    switch (object->kind) {
    case ObjectKind::Pen:
        previous = dc->pen;
        dc->pen = static_cast<Pen*>(object);
        break;
    case ObjectKind::Brush:
        previous = dc->brush;
        dc->brush = static_cast<Brush*>(object);
        break;
    case ObjectKind::Font:
        previous = dc->font;
        dc->font = static_cast<Font*>(object);
        break;
    case ObjectKind::Bitmap: {
        auto* bitmap = static_cast<Bitmap*>(object);
        // A bitmap goes into one memory DC at a time.
        if (dc->target != DcTarget::Memory ||
            (bitmap->selections > 0 && bitmap != dc->bitmap && !bitmap->stock)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        previous = dc->bitmap;
        dc->bitmap = bitmap;
        break;
    }
    case ObjectKind::Region:
        // Selecting a region sets the clip region; only its box is kept as the clip rectangle.
        dc->hasClip = true;
        // The box is copied and the region's selection count stays as it was, so the region can be
        // deleted straight away without affecting the DC. The return value is the region's
        // complexity code, not a handle to an earlier region.
        dc->clip = static_cast<Region*>(object)->box;
        return reinterpret_cast<HGDIOBJ>(
            static_cast<uintptr_t>(static_cast<Region*>(object)->complexity));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    // One slot is one selection, so choosing the object already there leaves its count alone.
    if (previous == object) {
        return previous;
    }
    select(object);
    // The previous object stays alive for the caller even when its deletion was pending.
    if (previous != nullptr) {
        --previous->selections;
        if (previous->selections <= 0 && previous->deletePending) {
            destroyObject(previous);
            return nullptr;
        }
    }
    return previous;
}

// DCs are refused because deleting one must also drop its selections, which DeleteDC does. Icons
// are refused as well. For a stock object the call succeeds and changes nothing.
BOOL WINAPI DeleteObject(HGDIOBJ handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    GdiObject* object = findObject(handle);
    if (object == nullptr || object->kind == ObjectKind::DeviceContext ||
        object->kind == ObjectKind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock) {
        return TRUE;
    }
    if (object->selections > 0) {
        // Still selected into a DC: counted as a fault of the caller, freed once deselected.
        countDeletedWhileSelected();
        // The handle stays in the live set, so GetObjectA still answers for it, while SelectObject
        // turns it away. The last deselection frees it.
        object->deletePending = true;
        return TRUE;
    }
    destroyObject(object);
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    GdiObject* object = findObject(handle);
    if (object == nullptr) {
        return 0;
    }
    switch (object->kind) {
    case ObjectKind::Pen: return static_cast<Pen*>(object)->extended ? OBJ_EXTPEN : OBJ_PEN;
    case ObjectKind::Brush: return OBJ_BRUSH;
    case ObjectKind::Font: return OBJ_FONT;
    case ObjectKind::Region: return OBJ_REGION;
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::DeviceContext:
        // Window and screen DCs both report OBJ_DC. Icons fall through to 0, the same answer as
        // for an invalid handle.
        return static_cast<DeviceContext*>(object)->target == DcTarget::Memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC dcHandle, UINT kind) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(dcHandle);
    if (dc == nullptr) {
        return nullptr;
    }
    switch (kind) {
    case OBJ_PEN:
    // A DC has a single pen slot, so both pen types return whatever pen is there, extended or not.
    case OBJ_EXTPEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    // Only a memory DC has a bitmap to report; window and screen DCs give null.
    case OBJ_BITMAP: return dc->target == DcTarget::Memory ? dc->bitmap : nullptr;
    default: return nullptr;
    }
}

int WINAPI GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    GdiObject* object = findObject(handle);
    if (object == nullptr) {
        return 0;
    }
    // A null buffer asks for the size needed, whatever size says. A buffer that is too small gets
    // 0 and is left unwritten; otherwise the full structure is copied and its length returned.
    auto give = [&](const void* data, int length) {
        if (buffer == nullptr) {
            return length;
        }
        if (size < length) {
            return 0;
        }
        std::memcpy(buffer, data, static_cast<size_t>(length));
        return length;
    };
    switch (object->kind) {
    case ObjectKind::Bitmap: {
        const Surface& s = static_cast<Bitmap*>(object)->surface;
        // Rows are four bytes per pixel with no padding, so a width of 10 gives 40 bytes per row.
        // The bits pointer is null: the pixels are not exposed here.
        BITMAP info{0, s.width, s.height, s.width * 4, 1, 32, nullptr};
        return give(&info, sizeof info);
    }
    case ObjectKind::Brush: {
        auto* brush = static_cast<Brush*>(object);
        LOGBRUSH info{brush->style, brush->colour, 0};
        return give(&info, sizeof info);
    }
    case ObjectKind::Pen: {
        auto* pen = static_cast<Pen*>(object);
        // LOGPEN carries its width in a POINT, of which only x is used.
        LOGPEN info{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->colour};
        return give(&info, sizeof info);
    }
    case ObjectKind::Font: return give(&static_cast<Font*>(object)->log, sizeof(LOGFONTA));
    default: return 0;
    }
}

HDC WINAPI CreateCompatibleDC(HDC reference) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    // The reference is only checked for validity; nothing is taken from it, and null is accepted.
    if (reference != nullptr && findDC(reference) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto dc = std::make_unique<DeviceContext>();
    dc->target = DcTarget::Memory;
    dc->bitmap = defaultBitmap();
    dc->pen = static_cast<Pen*>(stockObject(BLACK_PEN));
    dc->brush = static_cast<Brush*>(stockObject(WHITE_BRUSH));
    dc->font = defaultFont();
    // These selections balance the deselect calls in releaseDC, so a slot filled here without
    // being counted would drive a count below zero.
    select(dc->bitmap);
    select(dc->pen);
    select(dc->brush);
    select(dc->font);
    return static_cast<HDC>(registerObject(std::move(dc)));
}

BOOL WINAPI DeleteDC(HDC handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    releaseDC(dc);
    return TRUE;
}

namespace tamvero_win32 {
// Releases a window or screen DC (ReleaseDC, EndPaint); caller holds gdiMutex.
BOOL releaseWindowDC(HDC handle) {
    // Refuses memory DCs, which belong to DeleteDC, and reports failure by its result alone
    // without setting the last error.
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || dc->target == DcTarget::Memory) {
        return FALSE;
    }
    releaseDC(dc);
    return TRUE;
}
}  // namespace tamvero_win32

HBITMAP WINAPI CreateCompatibleBitmap(HDC reference, int width, int height) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    // Unlike CreateCompatibleDC, a null reference fails here. The product is taken in 64 bits,
    // since 65536 x 65536 would not fit in an int; a bitmap of exactly kMaxBitmapPixels is still
    // accepted.
    if (findDC(reference) == nullptr || width < 0 || height < 0 ||
        static_cast<int64_t>(width) * height > kMaxBitmapPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    // A zero size gives the 1 x 1 bitmap the platform makes in that case.
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
    }
    bitmap->surface.resize(width, height, false);
    return static_cast<HBITMAP>(registerObject(std::move(bitmap)));
}

// A memory DC answers with the size of its selected bitmap, so a fresh one reports 1 x 1 until a
// bitmap is selected into it. 32 bits in one plane matches the one COLORREF stored per pixel.
int WINAPI GetDeviceCaps(HDC dc, int index) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* context = findDC(dc);
    if (context == nullptr) {
        return 0;
    }
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kPixelsPerInch;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES:
        return context->target == DcTarget::Memory && context->bitmap != nullptr
                   ? context->bitmap->surface.width
                   : kScreenWidth;
    case VERTRES:
        return context->target == DcTarget::Memory && context->bitmap != nullptr
                   ? context->bitmap->surface.height
                   : kScreenHeight;
    default: return 0;
    }
}

HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    // Styled pens are one pixel wide; wider ones draw solid, as on the platform.
    if (width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) {
        style = PS_SOLID;
    }
    return registerPen(style, width, colour, false, width <= 1);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                         const DWORD* styleEntries) {
    const DWORD type = style & PS_TYPE_MASK;
    const int lineStyle = static_cast<int>(style & PS_STYLE_MASK);
    // Cosmetic pens must have width 1, and PS_ALTERNATE is accepted only for them. User-defined
    // dash patterns are refused, so the style entries are checked for presence but never read.
    if (brush == nullptr || (type != PS_COSMETIC && type != PS_GEOMETRIC) ||
        lineStyle == PS_USERSTYLE || lineStyle > PS_ALTERNATE ||
        (styleCount != 0 && styleEntries == nullptr) || (type == PS_COSMETIC && width != 1) ||
        (lineStyle == PS_ALTERNATE && type != PS_COSMETIC)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    // A null brush has nothing to paint with, so the pen becomes a null pen whatever line style
    // was asked for.
    const int effectiveStyle = brush->lbStyle == BS_NULL ? PS_NULL : lineStyle;
    // The width is capped at 65536 before the cast, so a huge DWORD cannot turn into a negative
    // int.
    return registerPen(effectiveStyle, static_cast<int>(std::min<DWORD>(width, 1u << 16)),
                       brush->lbColor, true, type == PS_COSMETIC);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    // No lock is taken here because CreateBrushIndirect locks gdiMutex itself, and locking twice
    // on one thread would hang.
    LOGBRUSH solid{BS_SOLID, colour, 0};
    return CreateBrushIndirect(&solid);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* description) {
    // Only solid and null brushes are supported; hatched and patterned ones fail with
    // ERROR_INVALID_PARAMETER.
    if (description == nullptr ||
        (description->lbStyle != BS_SOLID && description->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto brush = std::make_unique<Brush>();
    brush->style = description->lbStyle;
    brush->colour = description->lbColor & 0x00FFFFFF;
    return static_cast<HBRUSH>(registerObject(std::move(brush)));
}

COLORREF WINAPI SetTextColor(HDC handle, COLORREF colour) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    // Returns the colour being replaced, so a caller can restore it later. With the top byte
    // cleared, a colour set here can never equal CLR_INVALID, the failure result.
    return std::exchange(dc->textColour, colour & 0x00FFFFFF);
}

COLORREF WINAPI GetTextColor(HDC handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    return dc != nullptr ? dc->textColour : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC handle, COLORREF colour) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    return std::exchange(dc->backgroundColour, colour & 0x00FFFFFF);
}

COLORREF WINAPI GetBkColor(HDC handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    return dc != nullptr ? dc->backgroundColour : CLR_INVALID;
}

int WINAPI SetBkMode(HDC handle, int mode) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    // Any other mode is refused and the current one kept. Both valid modes are non-zero, so 0
    // clearly means failure.
    if (dc == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->backgroundMode, mode);
}

int WINAPI GetBkMode(HDC handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    return dc != nullptr ? dc->backgroundMode : 0;
}

// Hands out a separate copy that the caller must give back through TamveroFreeImage. The old
// pixels pointer is overwritten without being freed, so an image in use must be freed before it is
// passed again. On failure the image is left as it was.
BOOL TamveroReadBitmap(HBITMAP handle, TAMVERO_IMAGE* image) {
    if (image == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* bitmap = findObjectOf<Bitmap>(handle, ObjectKind::Bitmap);
    if (bitmap == nullptr) {
        return FALSE;
    }
    const Surface& s = bitmap->surface;
    image->width = s.width;
    image->height = s.height;
    image->pixels = new COLORREF[s.pixels.size()];
    // The copy is made under gdiMutex, so drawing that holds the lock cannot change the bitmap
    // halfway through.
    std::copy(s.pixels.begin(), s.pixels.end(), image->pixels);
    return TRUE;
}

BOOL TamveroReadDC(HDC handle, TAMVERO_IMAGE* image) {
    if (image == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    Surface* s = dc->target == DcTarget::Memory
                     ? (dc->bitmap != nullptr ? &dc->bitmap->surface : nullptr)
                     : windowSurface(dc->window);
    if (s == nullptr) {
        return FALSE;
    }
    // The whole surface is copied; the DC's clip rectangle plays no part. Ownership is as in
    // TamveroReadBitmap.
    image->width = s->width;
    image->height = s->height;
    image->pixels = new COLORREF[s->pixels.size()];
    std::copy(s->pixels.begin(), s->pixels.end(), image->pixels);
    return TRUE;
}

VOID TamveroFreeImage(TAMVERO_IMAGE* image) {
    if (image == nullptr) {
        return;
    }
    // Matches the array new in the two read functions. Clearing the pointer makes a second call
    // harmless, and the image structure itself stays with the caller.
    delete[] image->pixels;
    image->pixels = nullptr;
    image->width = 0;
    image->height = 0;
}
