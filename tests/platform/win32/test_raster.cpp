// Pixel rules of the drawing layer: MulDiv, lines, pens, rectangles, fills, ellipses, pixels, block
// transfers, and clipping of coordinates anywhere in the 32-bit range.
#include <climits>

#include "tests/platform/win32/drawing_fixture.h"

namespace {

// The intermediate product must be wider than 32 bits: INT_MAX * INT_MAX / INT_MAX has to come
// back as INT_MAX. A zero divisor and a quotient outside the int range both give -1, which is also
// a valid result, as -1 * 1 / 2 shows.
TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    // Worked cases: 10 * 96 / 72 is 13.33 and gives 13, while 5 / -2 is -2.5 and gives -3, so the
    // sign comes from all three operands and a half moves away from zero.
    const Case cases[] = {
        {10, 96, 72, 13},    {9, 96, 72, 12},
        {1, 1, 2, 1},        {-1, 1, 2, -1},
        {1, -1, 2, -1},      {3, 1, 2, 2},
        {-3, 1, 2, -2},      {5, 1, -2, -3},
        {-5, 1, -2, 3},      {1, 1, 3, 0},
        {2, 1, 3, 1},        {7, 0, 5, 0},
        {5, 7, 0, -1},       {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(Lines, EndPointIsNotDrawn) {
    BackBuffer buffer(40, 40);
    SelectObject(buffer.dc(), GetStockObject(BLACK_PEN));
    MoveToEx(buffer.dc(), 5, 5, nullptr);
    LineTo(buffer.dc(), 15, 5);  // horizontal: columns 5..14
    EXPECT_EQ(buffer.at(5, 5), kBlack);
    EXPECT_EQ(buffer.at(14, 5), kBlack);
    EXPECT_EQ(buffer.at(15, 5), kWhite);
    // The corner (15, 5) was left white by the first line and is painted now as the start of the
    // second, which is how joined lines avoid both gaps and double drawing.
    LineTo(buffer.dc(), 15, 20);  // continues from the current position: rows 5..19 of column 15
    EXPECT_EQ(buffer.at(15, 5), kBlack);
    EXPECT_EQ(buffer.at(15, 19), kBlack);
    EXPECT_EQ(buffer.at(15, 20), kWhite);
    // The sum is exact because the two lines share no pixel: 10 columns of row 5, then 15 rows of
    // column 15.
    EXPECT_EQ(buffer.countNot(kWhite), 10 + 15);
}

TEST(Lines, DiagonalAndReversedLinesCoverOnePixelPerStep) {
    BackBuffer buffer(40, 40);
    SelectObject(buffer.dc(), GetStockObject(BLACK_PEN));
    MoveToEx(buffer.dc(), 30, 30, nullptr);
    LineTo(buffer.dc(), 20, 20);  // up-left diagonal
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(buffer.at(30 - i, 30 - i), kBlack) << i;
    }
    EXPECT_EQ(buffer.at(20, 20), kWhite);
    // The diagonal's pixels would otherwise be included in the count of the next line.
    buffer.clear(kWhite);
    MoveToEx(buffer.dc(), 0, 0, nullptr);
    // At column 9 the exact height is 9 * 3 / 10 = 2.7, which rounds to row 3, so the line reaches
    // row 3 although its end point (10, 3) is not drawn.
    LineTo(buffer.dc(), 10, 3);  // shallow slope: one pixel per column, rows between 0 and 3
    EXPECT_EQ(buffer.countNot(kWhite), 10);
    for (int x = 0; x < 10; ++x) {
        int inColumn = 0;
        // Together with the total of 10, one black pixel in each of the ten columns proves that
        // nothing was drawn elsewhere. Row 4 is scanned too, one below the lowest row expected.
        for (int y = 0; y < 5; ++y) {
            inColumn += buffer.at(x, y) == kBlack ? 1 : 0;
        }
        EXPECT_EQ(inColumn, 1) << "column " << x;
    }
    EXPECT_EQ(buffer.at(0, 0), kBlack);
    EXPECT_EQ(buffer.at(9, 3), kBlack);
}

TEST(Lines, PolylineRefusesFewerThanTwoPoints) {
    BackBuffer buffer(10, 10);
    const POINT points[] = {{1, 1}, {8, 1}, {8, 8}};
    EXPECT_FALSE(Polyline(buffer.dc(), points, 1));
    EXPECT_FALSE(Polyline(buffer.dc(), points, 0));
    EXPECT_EQ(buffer.countNot(kWhite), 0);
    EXPECT_TRUE(Polyline(buffer.dc(), points, 3));
    // Columns 1 to 7 of row 1 come from the first segment and rows 1 to 7 of column 8 from the
    // second. The corner (8, 1) belongs to the second segment alone, and the last point stays
    // white.
    EXPECT_EQ(buffer.countNot(kWhite), 7 + 7);
    EXPECT_EQ(buffer.at(8, 8), kWhite);
}

TEST(Pens, CosmeticDottedPenSetsEveryOtherPixel) {
    BackBuffer buffer(30, 10);
    // The third field is the hatch, which a solid brush ignores.
    LOGBRUSH solid{BS_SOLID, kRed, 1};
    // A cosmetic pen must have width 1, and the style count and array stay 0 and null because the
    // pattern comes from PS_DOT rather than from a user style.
    HPEN dotted = ExtCreatePen(PS_COSMETIC | PS_DOT, 1, &solid, 0, nullptr);
    ASSERT_NE(dotted, nullptr);
    HGDIOBJ previous = SelectObject(buffer.dc(), dotted);
    SetBkMode(buffer.dc(), TRANSPARENT);
    MoveToEx(buffer.dc(), 0, 2, nullptr);
    LineTo(buffer.dc(), 20, 2);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(buffer.at(x, 2), x % 2 == 0 ? kRed : kWhite) << x;
    }
    // In the opaque background mode the gaps take the background colour.
    SetBkMode(buffer.dc(), OPAQUE);
    SetBkColor(buffer.dc(), kBlue);
    // The pattern starts with ink at the line's first pixel, so over columns 0 to 5 the odd ones
    // are gaps and turn blue. Column 6 is the excluded end point and must not receive the
    // background colour either.
    MoveToEx(buffer.dc(), 0, 5, nullptr);
    LineTo(buffer.dc(), 6, 5);
    EXPECT_EQ(buffer.at(0, 5), kRed);
    EXPECT_EQ(buffer.at(1, 5), kBlue);
    EXPECT_EQ(buffer.at(5, 5), kBlue);
    EXPECT_EQ(buffer.at(6, 5), kWhite);
    // The pen has to leave the device context before it is deleted, or its release would be
    // deferred until it is replaced.
    SelectObject(buffer.dc(), previous);
    EXPECT_TRUE(DeleteObject(dotted));
}

TEST(Pens, WidePenCoversItsWidth) {
    BackBuffer buffer(30, 30);
    HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
    HGDIOBJ previous = SelectObject(buffer.dc(), wide);
    MoveToEx(buffer.dc(), 5, 10, nullptr);
    LineTo(buffer.dc(), 15, 10);
    // Width 3 is centred on the line, giving rows 9 to 11. Column 10 is probed because it lies
    // midway, away from whatever shape the pen gives the line's ends.
    EXPECT_EQ(buffer.at(10, 9), kBlack);
    EXPECT_EQ(buffer.at(10, 10), kBlack);
    EXPECT_EQ(buffer.at(10, 11), kBlack);
    EXPECT_EQ(buffer.at(10, 12), kWhite);
    EXPECT_EQ(buffer.at(10, 8), kWhite);
    SelectObject(buffer.dc(), previous);
    DeleteObject(wide);
}

TEST(Rectangles, OutlineWithPenFillWithBrushRightAndBottomExcluded) {
    BackBuffer buffer(20, 20);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ previousBrush = SelectObject(buffer.dc(), red);
    SelectObject(buffer.dc(), GetStockObject(BLACK_PEN));
    Rectangle(buffer.dc(), 2, 3, 8, 10);
    EXPECT_EQ(buffer.inkBox(kWhite).left, 2);
    // The box uses exclusive right and bottom edges as well, so it can equal the arguments of the
    // call: columns 2 to 7 and rows 3 to 9.
    EXPECT_TRUE(sameRect(buffer.inkBox(kWhite), RECT{2, 3, 8, 10}))
        << describe(buffer.inkBox(kWhite));
    EXPECT_EQ(buffer.at(2, 3), kBlack);
    EXPECT_EQ(buffer.at(7, 9), kBlack);
    EXPECT_EQ(buffer.at(7, 5), kBlack);
    // These are the first and last interior pixels, directly inside the one-pixel outline.
    EXPECT_EQ(buffer.at(3, 4), kRed);
    EXPECT_EQ(buffer.at(6, 8), kRed);
    // A null pen fills only, one pixel narrower and lower.
    buffer.clear(kWhite);
    SelectObject(buffer.dc(), GetStockObject(NULL_PEN));
    Rectangle(buffer.dc(), 2, 3, 8, 10);
    EXPECT_TRUE(sameRect(buffer.inkBox(kWhite), RECT{2, 3, 7, 9}))
        << describe(buffer.inkBox(kWhite));
    EXPECT_EQ(buffer.at(2, 3), kRed);
    SelectObject(buffer.dc(), previousBrush);
    DeleteObject(red);
}

TEST(Rectangles, FillRectIncludesLeftAndTopOnly) {
    BackBuffer buffer(20, 20);
    HBRUSH red = CreateSolidBrush(kRed);
    const RECT area{4, 5, 9, 7};
    EXPECT_TRUE(FillRect(buffer.dc(), &area, red));
    EXPECT_TRUE(sameRect(buffer.inkBox(kWhite), area)) << describe(buffer.inkBox(kWhite));
    EXPECT_EQ(buffer.countNot(kWhite), 5 * 2);
    buffer.clear(kWhite);
    // With left beyond right and top beyond bottom the rectangle counts as empty; the edges are
    // not swapped to make it valid.
    const RECT inverted{9, 7, 4, 5};
    FillRect(buffer.dc(), &inverted, red);
    EXPECT_EQ(buffer.countNot(kWhite), 0);
    FillRect(buffer.dc(), &area, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(buffer.countNot(kWhite), 0);
    DeleteObject(red);
}

TEST(Ellipses, FilledInsideTheBoundingBoxAndSymmetric) {
    BackBuffer buffer(20, 20);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ previousBrush = SelectObject(buffer.dc(), red);
    // No pen is selected here: a new buffer starts with the black stock pen, which draws the
    // outline checked below.
    Ellipse(buffer.dc(), 7, 7, 13, 13);  // the circle marker around (10, 10)
    EXPECT_TRUE(sameRect(buffer.inkBox(kWhite), RECT{7, 7, 13, 13}))
        << describe(buffer.inkBox(kWhite));
    EXPECT_EQ(buffer.at(7, 7), kWhite);  // corners stay outside
    EXPECT_EQ(buffer.at(12, 12), kWhite);
    EXPECT_EQ(buffer.at(7, 10), kBlack);  // the outline on the box's edge
    EXPECT_EQ(buffer.at(10, 10), kRed);
    for (int y = 7; y < 13; ++y) {
        for (int x = 7; x < 13; ++x) {
            // The box covers columns and rows 7 to 12, so its centre lies between pixels at 9.5
            // and the mirror of x is 19 - x: 7 pairs with 12, 9 with 10.
            EXPECT_EQ(buffer.at(x, y), buffer.at(19 - x, y)) << x << "," << y;
            EXPECT_EQ(buffer.at(x, y), buffer.at(x, 19 - y)) << x << "," << y;
        }
    }
    SelectObject(buffer.dc(), previousBrush);
    DeleteObject(red);
}

TEST(Pixels, SetPixelInsideAndOutside) {
    BackBuffer buffer(8, 8);
    EXPECT_EQ(SetPixel(buffer.dc(), 3, 4, kBlue), kBlue);
    EXPECT_EQ(buffer.at(3, 4), kBlue);
    EXPECT_EQ(SetPixel(buffer.dc(), 8, 0, kBlue), CLR_INVALID);
    EXPECT_EQ(SetPixel(buffer.dc(), -1, 0, kBlue), CLR_INVALID);
    // The refused calls must leave the buffer untouched, so only the pixel at (3, 4) differs from
    // white.
    EXPECT_EQ(buffer.countNot(kWhite), 1);
}

TEST(BlockTransfer, CopiesAndClipsBothSides) {
    BackBuffer source(10, 10);
    BackBuffer target(10, 10);
    SetPixel(source.dc(), 0, 0, kRed);
    SetPixel(source.dc(), 9, 9, kBlue);
    // Only the source's top-left 5 by 5 pixels land in the target. Its pixel (9, 9) would go to
    // (14, 14).
    EXPECT_TRUE(BitBlt(target.dc(), 5, 5, 10, 10, source.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(target.at(5, 5), kRed);
    EXPECT_EQ(target.at(4, 4), kWhite);
    EXPECT_EQ(target.countNot(kWhite), 1);  // the blue pixel falls outside the target
    // The negative origin cuts off the first nine rows and columns, so the source's pixel (9, 9)
    // becomes the target's (0, 0). Clipping must move the source start along with the target
    // start.
    EXPECT_TRUE(BitBlt(target.dc(), -9, -9, 10, 10, source.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(target.at(0, 0), kBlue);
}

// Shapes spanning the whole 32-bit range draw only what falls inside and never write outside
// (the buffer sits in the middle of a larger allocation pattern checked by the sanitizers).
TEST(Clipping, HugeCoordinatesDrawWhatFallsInside) {
    BackBuffer buffer(16, 16);
    HDC dc = buffer.dc();
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // Each axis spans 4294967295 steps, more than a 32-bit int can hold, so differences between
    // end points need wider arithmetic.
    MoveToEx(dc, INT_MIN, INT_MIN, nullptr);
    LineTo(dc, INT_MAX, INT_MAX);  // the main diagonal crosses the buffer
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer.at(i, i), kBlack) << i;
    }
    EXPECT_EQ(buffer.countNot(kWhite), 16);
    buffer.clear(kWhite);
    MoveToEx(dc, INT_MIN, 7, nullptr);
    LineTo(dc, INT_MAX, 7);
    EXPECT_EQ(buffer.countNot(kWhite), 16);
    buffer.clear(kWhite);
    MoveToEx(dc, INT_MIN, INT_MAX, nullptr);
    LineTo(dc, INT_MAX, INT_MIN);
    // Every point of this line satisfies x + y = -1, so it passes just outside the top-left pixel.
    // Only an upper limit is set, which leaves the rounding near that corner open.
    EXPECT_LE(buffer.countNot(kWhite), 17);
    buffer.clear(kWhite);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(dc, red);
    Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // the outline is far away: all fill
    EXPECT_EQ(buffer.countNot(kRed), 0);
    buffer.clear(kWhite);
    Ellipse(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(buffer.countNot(kRed), 0);
    buffer.clear(kWhite);
    const RECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    FillRect(dc, &huge, red);
    EXPECT_EQ(buffer.countNot(kRed), 0);
    buffer.clear(kWhite);
    // Row 0 is about halfway down the triangle, where each side is still about a billion columns
    // away, so all 16 columns are covered.
    const POINT triangle[] = {{0, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    HRGN region = CreatePolygonRgn(triangle, 3, WINDING);
    ASSERT_NE(region, nullptr);
    FillRgn(dc, region, red);
    EXPECT_EQ(buffer.countNot(kRed), 0);  // the buffer lies deep inside the triangle
    const POINT polyline[] = {
        {INT_MIN, 3}, {INT_MAX, 3}, {INT_MAX, INT_MIN}, {5, INT_MIN}, {5, INT_MAX}};
    SelectObject(dc, GetStockObject(BLACK_PEN));
    buffer.clear(kWhite);
    Polyline(dc, polyline, 5);
    // Row 3 gives 16 pixels and column 5 another 16, with their crossing at (5, 3) counted once.
    // The two segments between them run along the far edges and draw nothing.
    EXPECT_EQ(buffer.countNot(kWhite), 16 + 15);
    buffer.clear(kWhite);
    TextOutA(dc, INT_MIN, INT_MAX, "far away", 8);
    // The text starts two columns before INT_MAX, so adding its width to the start would overflow
    // an int.
    TextOutA(dc, INT_MAX - 2, INT_MIN, "far away", 8);
    RECT farText{INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 10};
    DrawTextA(dc, "far away", -1, &farText, DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS);
    EXPECT_EQ(buffer.countNot(kWhite), 0);
    // The red brush is still selected, so a stock brush replaces it before the deletion below.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(region);
    DeleteObject(red);
}

TEST(DeviceCaps, NinetySixPixelsPerInch) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    // The memory context takes its resolution from the screen it was made for. It is destroyed
    // with DeleteDC, whereas the one obtained by GetDC is given back with ReleaseDC.
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 96);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST(Objects, SelectReturnsReplacedAndDeletingSelectedIsCounted) {
    TAMVERO_LIVE_COUNTS before{};
    // The counts are compared with this snapshot rather than with zero, so objects already alive
    // do not matter.
    TamveroGetLiveCounts(&before);
    {
        // The inner scope destroys the buffer before the final counts are read; its bitmap and
        // device context would otherwise still be included.
        BackBuffer buffer(4, 4);
        HPEN pen = CreatePen(PS_SOLID, 1, kRed);
        EXPECT_EQ(SelectObject(buffer.dc(), pen), GetStockObject(BLACK_PEN));
        EXPECT_TRUE(DeleteObject(pen));  // still selected: deferred and counted
        TAMVERO_LIVE_COUNTS during{};
        TamveroGetLiveCounts(&during);
        EXPECT_EQ(during.deletedWhileSelected, before.deletedWhileSelected + 1);
        // The pen is still counted as live because its selection keeps it until another pen takes
        // its place.
        EXPECT_EQ(during.pens, before.pens + 1);
        // Replacing the pen completes its deferred deletion, so there is no valid handle to return
        // and the result is null.
        EXPECT_EQ(SelectObject(buffer.dc(), GetStockObject(BLACK_PEN)),
                  nullptr);  // freed on the way out
    }
    TAMVERO_LIVE_COUNTS after{};
    TamveroGetLiveCounts(&after);
    EXPECT_EQ(after.pens, before.pens);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
}

}  // namespace
