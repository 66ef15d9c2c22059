// Pictures of windows as the screen shows them, and PNG output through libpng.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/win32/internal.h"

using namespace tamvero_win32;

namespace {

// Composes a picture of a window and its children in memory and copies window pixels into arrays
// that the caller owns, or writes such an array as an RGB PNG. TamveroCaptureWindow sizes a
// surface and lets composeWindow paint it recursively from the outside in: frame, caption, client
// pixels, then children, each clipped to its parent's client area. TamveroWriteWindowPng chains
// capture, writing and release. Reading windows and composing happen under gdiMutex, while PNG
// writing works on a finished copy and needs no lock.
constexpr COLORREF kFrameColour = RGB(212, 208, 200);
constexpr COLORREF kBorderColour = RGB(100, 100, 100);
constexpr COLORREF kCaptionColour = RGB(0, 84, 166);
constexpr COLORREF kCaptionTextColour = RGB(255, 255, 255);

// Runs with gdiMutex held, as registerObject requires. The font is made when the first caption is
// drawn and then kept.
Font* captionFont() {
    static Font* font = [] {
        LOGFONTA log{};
        // A negative height asks for the character height without internal leading, here 12
        // pixels.
        log.lfHeight = -12;
        log.lfWeight = FW_BOLD;
        std::strcpy(log.lfFaceName, "MS Shell Dlg");
        // Part of the picture machinery, not a caller's font: never counted or deleted.
        std::unique_ptr<Font> made = makeFont(log);
        made->stock = true;
        made->counted = false;
        return static_cast<Font*>(registerObject(std::move(made)));
    }();
    return font;
}

// The result can only shrink: a clip of 0..100 narrowed to 80..150 becomes 80..100. Areas that do
// not meet give left >= right or top >= bottom, which empty() reports. Pixels and stride stay as
// they were, so coordinates still count from the picture's corner.
Canvas clipped(const Canvas& canvas, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    Canvas inner = canvas;
    inner.clipLeft = std::max(canvas.clipLeft, left);
    inner.clipTop = std::max(canvas.clipTop, top);
    inner.clipRight = std::min(canvas.clipRight, right);
    inner.clipBottom = std::min(canvas.clipBottom, bottom);
    return inner;
}

// Draws a window with its frame, caption and client pixels at (originX, originY) of the parent's
// client coordinates mapped onto the canvas, then its visible children over its client area.
void composeWindow(HWND handle, const Canvas& canvas, int64_t originX, int64_t originY,
                   bool picturedWindow) {
    const WindowPictureInfo info = windowPictureInfo(handle);
    // The pictured window itself is drawn even while hidden; its children only when visible.
    if (!info.valid || (!info.visible && !picturedWindow)) {
        return;
    }
    const int64_t left = originX + info.windowRect.left;
    const int64_t top = originY + info.windowRect.top;
    const int64_t right = originX + info.windowRect.right;
    const int64_t bottom = originY + info.windowRect.bottom;
    // Children are confined to this area, so when it is empty the whole subtree can be skipped.
    const Canvas area = clipped(canvas, left, top, right, bottom);
    if (area.empty()) {
        return;
    }
    const FrameMetrics frame = frameMetrics(info.style);
    // The full rectangle is filled, not just its edges; the caption and client pixels then cover
    // the inside. Any client part that the surface does not reach keeps this colour.
    if (frame.border > 0) {
        const COLORREF colour = frame.border == 1 ? kBorderColour : kFrameColour;
        for (int64_t y = top; y < bottom; ++y) {
            area.span(y, left, right, colour);
        }
    }
    if (frame.caption > 0) {
        const int64_t captionTop = top + frame.border;
        for (int64_t y = captionTop; y < captionTop + frame.caption; ++y) {
            area.span(y, left + frame.border, right - frame.border, kCaptionColour);
        }
        // A temporary context that is never registered. It only carries the font and text
        // settings, as the target is the canvas passed along with it.
        DeviceContext painter;
        painter.font = captionFont();
        painter.textColour = kCaptionTextColour;
        painter.backgroundMode = TRANSPARENT;
        // Centres the text: a caption of 18 and a font height of 14 leave 2 pixels above. A taller
        // font gives a negative offset, and captionArea cuts off what sticks out.
        const int textTop = (frame.caption - painter.font->metrics.tmHeight) / 2;
        const Canvas captionArea = clipped(area, left + frame.border, captionTop,
                                           right - frame.border, captionTop + frame.caption);
        drawText(&painter, captionArea, left + frame.border + 6, captionTop + textTop,
                 info.title.data(), info.title.size());
    }
    const int64_t clientLeft = left + frame.border;
    const int64_t clientTop = top + frame.border + frame.caption;
    // Clipping to the inner edges keeps the surface and the children from painting over the right
    // and bottom border.
    const Canvas client =
        clipped(area, clientLeft, clientTop, right - frame.border, bottom - frame.border);
    if (const Surface* surface = windowSurface(handle)) {
        copyPixels(*surface, 0, 0, surface->width, surface->height, client, clientLeft, clientTop);
    }
    // The list runs bottom to top, so later siblings cover earlier ones. A child at (10, 10) in a
    // window drawn at (0, 0) with border 3 and caption 18 lands at (13, 31).
    for (HWND child : info.children) {
        composeWindow(child, client, clientLeft, clientTop, false);
    }
}

// The array passes to the caller, who releases it with TamveroFreeImage. A previous pixels pointer
// is overwritten, not freed, so the image passed in should own nothing.
void giveImage(const Surface& surface, TAMVERO_IMAGE* image) {
    image->width = surface.width;
    image->height = surface.height;
    image->pixels = new COLORREF[surface.pixels.size()];
    std::copy(surface.pixels.begin(), surface.pixels.end(), image->pixels);
}

}  // namespace

BOOL TamveroReadWindowClient(HWND handle, TAMVERO_IMAGE* image) {
    if (image == nullptr) {
        return FALSE;
    }
    // Held until the copy is done, so that no drawing changes the surface halfway.
    std::lock_guard<std::mutex> lock(gdiMutex());
    const Surface* surface = windowSurface(handle);
    if (surface == nullptr) {
        return FALSE;
    }
    giveImage(*surface, image);
    return TRUE;
}

BOOL TamveroCaptureWindow(HWND handle, TAMVERO_IMAGE* image) {
    if (image == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gdiMutex());
    WindowPictureInfo info = windowPictureInfo(handle);
    if (!info.valid) {
        return FALSE;
    }
    Surface picture;
    // Subtracting in 64 bits avoids overflow for extreme rectangles. The clamp then turns a
    // reversed rectangle into an empty picture and cuts a 5000-pixel width to its left 4096.
    const int64_t width = static_cast<int64_t>(info.windowRect.right) - info.windowRect.left;
    const int64_t height = static_cast<int64_t>(info.windowRect.bottom) - info.windowRect.top;
    picture.resize(static_cast<int>(std::clamp<int64_t>(width, 0, kMaxSurfaceSide)),
                   static_cast<int>(std::clamp<int64_t>(height, 0, kMaxSurfaceSide)), false);
    Canvas canvas;
    // The canvas borrows the picture's storage, so the picture must not be resized while it is in
    // use. The left and top clip keep their default of 0.
    canvas.pixels = picture.pixels.data();
    canvas.stride = picture.width;
    canvas.clipRight = picture.width;
    canvas.clipBottom = picture.height;
    // The negated position cancels the window's own offset: a window at (300, 200) is drawn from
    // (0, 0).
    composeWindow(handle, canvas, -static_cast<int64_t>(info.windowRect.left),
                  -static_cast<int64_t>(info.windowRect.top), true);
    giveImage(picture, image);
    return TRUE;
}

BOOL TamveroWritePng(const TAMVERO_IMAGE* image, const char* path) {
    if (image == nullptr || path == nullptr || image->width <= 0 || image->height <= 0 ||
        image->pixels == nullptr) {
        return FALSE;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return FALSE;
    }
    // Made before setjmp, so a jump out of libpng does not skip its destructor.
    std::vector<png_byte> row(static_cast<size_t>(image->width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A plain local changed after setjmp has no dependable value after the jump; volatile keeps it
    // readable below.
    volatile bool written = false;
    // A libpng error jumps back here with a nonzero value, which skips the block and goes on to
    // the cleanup with written still false.
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image->width),
                     static_cast<png_uint_32>(image->height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const COLORREF c =
                    image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) +
                                  static_cast<size_t>(x)];
                // The bytes are taken one by one since PNG wants red first; the high byte of the
                // COLORREF is dropped.
                row[static_cast<size_t>(x) * 3] = GetRValue(c);
                row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close, as on a full disk, also
    // counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? TRUE : FALSE;
}

BOOL TamveroWriteWindowPng(HWND handle, const char* path) {
    TAMVERO_IMAGE image{};
    if (!TamveroCaptureWindow(handle, &image)) {
        return FALSE;
    }
    const BOOL written = TamveroWritePng(&image, path);
    // Released whether or not the file was written.
    TamveroFreeImage(&image);
    return written;
}
