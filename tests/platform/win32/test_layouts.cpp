// Structure layouts of the 32-bit platform, which the effect's records and resources rely on.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/win32/tamvero_win32.h"

namespace {

#if defined(__i386__)
// These sizes hold only where pointers and handles take 4 bytes, hence the guard.
static_assert(sizeof(POINT) == 8 && sizeof(RECT) == 16 && sizeof(SIZE) == 8);
// Four 4-byte fields put time at 16; pt follows at 20 and its 8 bytes end at 28.
static_assert(sizeof(MSG) == 28 && offsetof(MSG, time) == 16 && offsetof(MSG, pt) == 20);
static_assert(sizeof(WNDCLASSEXA) == 48 && offsetof(WNDCLASSEXA, lpszClassName) == 40);
static_assert(sizeof(CREATESTRUCTA) == 48 && offsetof(CREATESTRUCTA, cy) == 16 &&
              offsetof(CREATESTRUCTA, style) == 32);
static_assert(sizeof(PAINTSTRUCT) == 64 && offsetof(PAINTSTRUCT, rcPaint) == 8);
static_assert(sizeof(LOGBRUSH) == 12);
static_assert(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfFaceName) == 28);
static_assert(sizeof(TEXTMETRICA) == 56);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(LONG_PTR) == 4 && DWLP_DLGPROC == 4 && DWLP_USER == 8);
#endif
// Two DWORDs and five WORDs make 18 bytes; natural alignment would round them up to 20.
static_assert(sizeof(DLGTEMPLATE) == 18, "the template header is WORD-packed");
// An entry's fields add up to 14 bytes, which default alignment would pad to 16.
static_assert(sizeof(TAMVERO_GRPICONDIR) == 6 && sizeof(TAMVERO_GRPICONDIRENTRY) == 14);
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WPARAM) == sizeof(void*));

TEST(Layouts, ColourAndWordMacros) {
    // Red is the lowest byte, so the hexadecimal value reads blue, green, red.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(0x00563412u), 0x12);
    EXPECT_EQ(GetGValue(0x00563412u), 0x34);
    EXPECT_EQ(GetBValue(0x00563412u), 0x56);
    const LPARAM size = MAKELPARAM(640, 480);
    EXPECT_EQ(LOWORD(size), 640);
    EXPECT_EQ(HIWORD(size), 480);
    // Coordinates are signed 16-bit values; LOWORD would give 65531 here.
    EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(-5, 7)), -5);
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEA(101)));
    // The sublanguage sits above the 10 bits of the primary language: 1 * 1024 + 9 = 1033 and 1 *
    // 1024 + 16 = 1040.
    EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1033);
    EXPECT_EQ(MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN), 1040);
}

}  // namespace
