// A memory device context with a white 32-bit back buffer, and pixel read-back helpers.
#ifndef TAMVERO_TESTS_PLATFORM_WIN32_DRAWING_FIXTURE_H
#define TAMVERO_TESTS_PLATFORM_WIN32_DRAWING_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/tamvero_win32.h"

// A COLORREF keeps red in its lowest byte, so kRed is 0x0000FF and kBlue is 0xFF0000.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Owns the device context and the bitmap selected into it. Tests draw through dc(); at() then asks
// GDI for one pixel, while countNot() and inkBox() scan a full copy taken by pixels().
class BackBuffer {
public:
    BackBuffer(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Made from the screen context, because a new memory context still holds a monochrome
        // bitmap and one compatible with it would be monochrome too.
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        initial_ = SelectObject(dc_, bitmap_);
        clear(kWhite);
    }
    ~BackBuffer() {
        // A bitmap cannot be deleted while it is selected into a context, so the initial object
        // goes back in first.
        SelectObject(dc_, initial_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would hold the same handles, and both destructors would delete them.
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void clear(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        // FillRect leaves out the right and bottom edges, so width and height cover the buffer
        // exactly.
        RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

    // The whole buffer through the read-back extension.
    std::vector<COLORREF> pixels() const {
        TAMVERO_IMAGE image{};
        EXPECT_TRUE(TamveroReadBitmap(bitmap_, &image));
        // The pixels are copied out before TamveroFreeImage releases the image they belong to.
        std::vector<COLORREF> copy(image.pixels,
                                   image.pixels + static_cast<size_t>(image.width) * image.height);
        TamveroFreeImage(&image);
        return copy;
    }

    // Pixels differing from the background, as "x,y" strings (for readable failures).
    int countNot(COLORREF background) const {
        int count = 0;
        for (COLORREF c : pixels()) {
            count += c != background ? 1 : 0;
        }
        return count;
    }

    // Bounding box (right and bottom exclusive) of pixels differing from the background.
    RECT inkBox(COLORREF background) const {
        // Starts inside out, so the first differing pixel sets all four edges: one at (3, 2) gives
        // (3, 2, 4, 3). A buffer without such a pixel returns (width, height, 0, 0).
        RECT box{width_, height_, 0, 0};
        const std::vector<COLORREF> all = pixels();
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (all[static_cast<size_t>(y) * width_ + x] != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ initial_ = nullptr;
};

inline bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string describe(const RECT& r) {
    std::string text = "(";
    for (const LONG edge : {r.left, r.top, r.right, r.bottom}) {
        // The text is just "(" before the first edge, so a size above 1 means a comma is due.
        if (text.size() > 1) text += ", ";
        text += std::to_string(edge);
    }
    return text + ")";
}

#endif  // TAMVERO_TESTS_PLATFORM_WIN32_DRAWING_FIXTURE_H
