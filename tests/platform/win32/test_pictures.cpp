// Pictures of windows as the screen shows them, PNG output read back with libpng, and the
// live-object counters over many windows with back buffers.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/platform/win32/drawing_fixture.h"
#include "tests/platform/win32/live_counts.h"

namespace {

// A window that paints its client area in the colour kept in its user data.
LRESULT CALLBACK SolidProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The creation parameter is the colour itself, cast to a pointer, so there is nothing to keep
    // alive or free.
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        // BeginPaint validates the update area; without it the window would go on being asked to
        // paint.
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush =
            CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(window, GWLP_USERDATA)));
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, brush);
        // FillRect takes the brush as an argument and does not leave it selected, so it can be
        // deleted right away.
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window with an off-screen back buffer made at creation and released at destruction, and a
// timer, as the chart keeps them.
struct BackBufferWindow {
    // The memory context, and the bitmap it had when it was made. That bitmap is kept because it
    // has to be selected again before the window's own one can be deleted. The creator of the
    // window owns this structure and must keep it until the window is destroyed.
    HDC memory = nullptr;
    HGDIOBJ initial = nullptr;
};

LRESULT CALLBACK BufferedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_CREATE has stored it. Messages that come earlier, such as WM_NCCREATE, go to
    // the default case, which does not touch it.
    auto* state = reinterpret_cast<BackBufferWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        state = static_cast<BackBufferWindow*>(
            reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        HDC dc = GetDC(window);
        state->memory = CreateCompatibleDC(dc);
        RECT client{};
        GetClientRect(window, &client);
        // The new bitmap's handle is not stored: it stays selected in the memory context and is
        // fetched from there at destruction.
        state->initial =
            SelectObject(state->memory, CreateCompatibleBitmap(dc, client.right, client.bottom));
        ReleaseDC(window, dc);
        // Not killed in WM_DESTROY; the test relies on the destruction of the window ending it.
        SetTimer(window, 1, 200, nullptr);
        return 0;
    }
    case WM_DESTROY:
        // Selecting the initial bitmap returns the window's own, which is then no longer selected
        // and can be deleted. The context has to go last, since it is needed for this exchange.
        DeleteObject(SelectObject(state->memory, state->initial));
        DeleteDC(state->memory);
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

HINSTANCE thisModule() {
    return TamveroModuleFromAddress(reinterpret_cast<const void*>(&SolidProc));
}

void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedure;
    c.hInstance = thisModule();
    c.lpszClassName = name;
    // Both tests register "SolidWindow", and in one process the second attempt is refused. That is
    // accepted as long as the class can be found.
    if (RegisterClassExA(&c) == 0) {
        WNDCLASSEXA existing{};
        existing.cbSize = sizeof existing;
        ASSERT_TRUE(GetClassInfoExA(thisModule(), name, &existing));
    }
}

// Decodes an 8-bit RGB PNG into COLORREF pixels.
bool readPng(const std::string& path, int& width, int& height, std::vector<COLORREF>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // Has to be set between the two libpng calls: it chooses the form of the decoded pixels, and
    // PNG_IMAGE_SIZE depends on it. With 3 bytes per pixel, pixel i starts at 3 * i.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = RGB(buffer[3 * i], buffer[3 * i + 1], buffer[3 * i + 2]);
    }
    return true;
}

TEST(Pictures, WindowWithChildrenWrittenAsPngAndReadBack) {
    registerClass("SolidWindow", SolidProc);
    HWND top = CreateWindowExA(0, "SolidWindow", "Picture", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                               nullptr, nullptr, thisModule(),
                               reinterpret_cast<LPVOID>(static_cast<uintptr_t>(kBlue)));
    HWND child = CreateWindowExA(0, "SolidWindow", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 10,
                                 20, 50, 40, top, nullptr, thisModule(),
                                 reinterpret_cast<LPVOID>(static_cast<uintptr_t>(kRed)));
    // Has no WS_VISIBLE, so showing the parent must not bring it into the picture.
    HWND hidden =
        CreateWindowExA(0, "SolidWindow", nullptr, WS_CHILD, 100, 20, 30, 30, top, nullptr,
                        thisModule(), reinterpret_cast<LPVOID>(static_cast<uintptr_t>(kBlack)));
    ASSERT_NE(hidden, nullptr);
    ShowWindow(top, SW_SHOW);
    TamveroPumpMessages();
    // The process id keeps test runs in the same directory from overwriting each other's file.
    const std::string path = "win32_picture_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(TamveroWriteWindowPng(top, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<COLORREF> decoded;
    ASSERT_TRUE(readPng(path, width, height, decoded));
    // Removed before the comparisons, so that a failing one does not leave the file behind.
    std::remove(path.c_str());
    TAMVERO_IMAGE captured{};
    ASSERT_TRUE(TamveroCaptureWindow(top, &captured));
    ASSERT_EQ(width, 200);
    ASSERT_EQ(height, 150);
    ASSERT_EQ(captured.width, width);
    ASSERT_EQ(captured.height, height);
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(decoded[static_cast<size_t>(i)], captured.pixels[i]) << "pixel " << i;
    }
    TamveroFreeImage(&captured);
    // The client starts below the frame and the title bar; the child sits at (10, 20) in it.
    RECT client{};
    GetClientRect(top, &client);
    // Assumes a frame of equal width left, right and below. If the client were 192 x 123, frame
    // would be 4 and clientTop 150 - 4 - 123 = 23.
    const int frame = (200 - client.right) / 2;
    const int clientTop = 150 - frame - client.bottom;
    auto at = [&](int x, int y) { return decoded[static_cast<size_t>(y) * width + x]; };
    EXPECT_GT(clientTop, frame);  // a title bar above the client
    EXPECT_NE(at(100, frame + 2), kBlue);
    EXPECT_EQ(at(frame + 5, clientTop + 5), kBlue);
    // The child covers x 10 to 59 and y 20 to 59 of the client, with a border one pixel wide. So
    // (10, 20) and (59, 59) are border, (11, 21) and (58, 58) are inside, and (60, 60) is the
    // parent again.
    EXPECT_EQ(at(frame + 10, clientTop + 20), RGB(100, 100, 100));  // the child's border
    EXPECT_EQ(at(frame + 11, clientTop + 21), kRed);
    EXPECT_EQ(at(frame + 58, clientTop + 58), kRed);
    EXPECT_EQ(at(frame + 59, clientTop + 59), RGB(100, 100, 100));
    EXPECT_EQ(at(frame + 60, clientTop + 60), kBlue);
    // The hidden child would cover x 100 to 129 and y 20 to 49, so this point lies within it.
    EXPECT_EQ(at(frame + 110, clientTop + 30), kBlue);  // the hidden child does not show
    // The child's own surface holds only its client area.
    TAMVERO_IMAGE childClient{};
    ASSERT_TRUE(TamveroReadWindowClient(child, &childClient));
    // 50 less one border pixel on each side.
    EXPECT_EQ(childClient.width, 48);
    EXPECT_EQ(childClient.pixels[0], kRed);
    TamveroFreeImage(&childClient);
    DestroyWindow(top);
    // TamveroFreeImage has already emptied captured, so the write has to report failure.
    EXPECT_FALSE(TamveroWritePng(&captured, path.c_str()));  // freed picture: nothing to write
}

TEST(LiveObjects, CountersReturnToZeroAfterAThousandWindowsWithBackBuffers) {
    registerClass("BufferedWindow", BufferedProc);
    registerClass("SolidWindow", SolidProc);
    // Taken before the parent is made, so the parent is part of the differences below.
    TAMVERO_LIVE_COUNTS before{};
    TamveroGetLiveCounts(&before);
    HWND parent = CreateWindowExA(0, "SolidWindow", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                  nullptr, nullptr, thisModule(), nullptr);
    for (int i = 0; i < 1000; ++i) {
        // Lives for one round of the loop. The window is destroyed at the end of the same round,
        // so its procedure does not use the structure later.
        BackBufferWindow state;
        HWND window =
            CreateWindowExA(0, "BufferedWindow", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0,
                            120, 80, parent, nullptr, thisModule(), &state);
        ASSERT_NE(window, nullptr);
        if (i == 0) {
            TAMVERO_LIVE_COUNTS during{};
            TamveroGetLiveCounts(&during);
            // The parent and the first child. Of the contexts only the memory one counts, because
            // WM_CREATE has released the window's own.
            EXPECT_EQ(during.windows, before.windows + 2);
            EXPECT_EQ(during.bitmaps, before.bitmaps + 1);
            EXPECT_EQ(during.deviceContexts, before.deviceContexts + 1);
            EXPECT_EQ(during.timers, before.timers + 1);
        }
        // Runs WM_DESTROY in BufferedProc, which frees the bitmap and the context. A single leak
        // per window would show as a difference of 1000 at the end.
        DestroyWindow(window);
    }
    DestroyWindow(parent);
    ExpectNoObjectLeftSince(before);
}

}  // namespace
