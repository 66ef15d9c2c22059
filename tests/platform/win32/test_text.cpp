// Text: fonts with a negative pixel height, background modes, DrawText alignment and the end
// ellipsis, text turned by the escapement, extents.
#include "tests/platform/win32/drawing_fixture.h"

namespace {

// Each test gets its own buffer and font list. Fonts from makeFont belong to the fixture, so a
// test selects them without deleting them, even when it switches fonts midway.
class TextTest : public ::testing::Test {
protected:
    // The height is passed negated, which asks for a character height rather than a cell height.
    // The escapement is in tenths of a degree and is also passed as the orientation, so letters
    // turn together with their baseline.
    HFONT makeFont(int pixelHeight, int escapement = 0, const char* face = "Arial") {
        HFONT font = CreateFontA(-pixelHeight, 0, escapement, escapement, 1, 0, 0, 0, ANSI_CHARSET,
                                 0, 0, 0, 0, face);
        EXPECT_NE(font, nullptr);
        fonts_.push_back(font);
        return font;
    }
    void TearDown() override {
        // The stock font goes in first so that no font of the list is still selected when it is
        // deleted.
        SelectObject(buffer_.dc(), GetStockObject(SYSTEM_FONT));
        for (HFONT f : fonts_) {
            EXPECT_TRUE(DeleteObject(f));
        }
    }
    BackBuffer buffer_{220, 120};
    std::vector<HFONT> fonts_;
};

TEST_F(TextTest, NegativeHeightIsTheCharacterHeight) {
    // Ten points at 96 pixels per inch are 13.33 pixels, rounded to 13, the value expected below.
    SelectObject(buffer_.dc(), makeFont(MulDiv(10, 96, 72)));
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(buffer_.dc(), &metrics));
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    // The cell height includes the internal leading; taking it away leaves the character height
    // that was requested.
    EXPECT_EQ(metrics.tmHeight - metrics.tmInternalLeading, 13);
    EXPECT_GT(metrics.tmAveCharWidth, 0);
}

TEST_F(TextTest, ExtentsAddUpAndMatchTheCellHeight) {
    SelectObject(buffer_.dc(), makeFont(12));
    TEXTMETRICA metrics{};
    GetTextMetricsA(buffer_.dc(), &metrics);
    SIZE a{}, b{}, ab{}, none{};
    GetTextExtentPoint32A(buffer_.dc(), "a", 1, &a);
    GetTextExtentPoint32A(buffer_.dc(), "W", 1, &b);
    GetTextExtentPoint32A(buffer_.dc(), "aW", 2, &ab);
    GetTextExtentPoint32A(buffer_.dc(), "", 0, &none);
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(b.cx, a.cx);
    // The widths must add up exactly, so no kerning may be applied between the two letters.
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, metrics.tmHeight);
    EXPECT_EQ(none.cx, 0);
    // Other faces resolve to other installed fonts with their own metrics.
    SelectObject(buffer_.dc(), makeFont(12, 0, "Courier New"));
    SIZE mono1{}, mono2{};
    GetTextExtentPoint32A(buffer_.dc(), "iiii", 4, &mono1);
    GetTextExtentPoint32A(buffer_.dc(), "WWWW", 4, &mono2);
    // Equal widths for the narrowest and widest letters show that the face name led to a
    // fixed-pitch font.
    EXPECT_EQ(mono1.cx, mono2.cx);
}

TEST_F(TextTest, OpaqueFillsTheCellTransparentDoesNot) {
    HDC dc = buffer_.dc();
    SelectObject(dc, makeFont(16));
    SetTextColor(dc, kBlack);
    SetBkColor(dc, kBlue);
    SIZE extent{};
    GetTextExtentPoint32A(dc, "Hi", 2, &extent);
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, 10, 20, "Hi", 2);
    // In opaque mode the whole cell is painted, so the ink box equals the measured extent placed
    // at the reference point.
    EXPECT_TRUE(sameRect(buffer_.inkBox(kWhite), RECT{10, 20, 10 + extent.cx, 20 + extent.cy}))
        << describe(buffer_.inkBox(kWhite));
    EXPECT_EQ(buffer_.at(10, 20), kBlue);
    EXPECT_EQ(buffer_.at(10 + extent.cx - 1, 20 + extent.cy - 1), kBlue);
    buffer_.clear(kWhite);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 10, 20, "Hi", 2);
    EXPECT_EQ(buffer_.at(10, 20), kWhite);
    EXPECT_GT(buffer_.countNot(kWhite), 10);
    const RECT ink = buffer_.inkBox(kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + extent.cx);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 20 + extent.cy);
    int blue = 0;
    // The background colour is still blue, so a single blue pixel would mean that the transparent
    // mode was not respected.
    for (COLORREF c : buffer_.pixels()) {
        blue += c == kBlue ? 1 : 0;
    }
    EXPECT_EQ(blue, 0);
}

TEST_F(TextTest, DrawTextCentresAndRightAligns) {
    HDC dc = buffer_.dc();
    SelectObject(dc, makeFont(14));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBlue);
    SIZE extent{};
    GetTextExtentPoint32A(dc, "12345", 5, &extent);
    RECT rect{20, 10, 201, 40};
    DrawTextA(dc, "12345", -1, &rect, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The rectangle is 181 columns wide and the spare space is halved with integer division: a
    // text 40 wide would start at 20 + 141 / 2 = 90, with the odd column left on the right.
    const int left = 20 + (181 - extent.cx) / 2;
    EXPECT_TRUE(sameRect(buffer_.inkBox(kWhite), RECT{left, 10, left + extent.cx, 10 + extent.cy}))
        << describe(buffer_.inkBox(kWhite));
    buffer_.clear(kWhite);
    // The length is given explicitly here and as -1 above, where the terminating null ends the
    // text. The right edge 201 is exclusive, so the last cell column is 200.
    DrawTextA(dc, "12345", 5, &rect, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_TRUE(sameRect(buffer_.inkBox(kWhite), RECT{201 - extent.cx, 10, 201, 10 + extent.cy}))
        << describe(buffer_.inkBox(kWhite));
}

TEST_F(TextTest, EndEllipsisShortensTextThatDoesNotFit) {
    HDC dc = buffer_.dc();
    SelectObject(dc, makeFont(14));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    SIZE full{}, dots{};
    GetTextExtentPoint32A(dc, "Frequency response", 18, &full);
    GetTextExtentPoint32A(dc, "...", 3, &dots);
    // Half of the full width forces the text to be cut.
    RECT rect{10, 10, 10 + full.cx / 2, 40};
    DrawTextA(dc, "Frequency response", -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS);
    const RECT ink = buffer_.inkBox(kWhite);
    EXPECT_LT(ink.right, rect.right);
    // The line ends in three separate dots on the baseline.
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // The ascent reaches from the cell's top to the baseline, so this is the last row above it: an
    // ascent of 13 gives row 22.
    const int row = 10 + metrics.tmAscent - 1;
    int runs = 0;
    int x = ink.right - 1;
    // The scan goes leftwards from the last ink column and counts runs of ink until it has three.
    // A run wider than 3 pixels would be a letter stroke or dots that merged.
    while (runs < 3 && x >= ink.left) {
        int width = 0;
        while (x >= ink.left && buffer_.at(x, row) != kWhite) {
            ++width;
            --x;
        }
        if (width > 0) {
            EXPECT_LE(width, 3) << "dot " << runs;
            ++runs;
        }
        // This pixel is already known to be white or left of the ink, so it can be skipped.
        --x;
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(buffer_.at(ink.right - 1, row - metrics.tmAscent / 2), kWhite);  // a dot has no stem
    // Text that fits is left alone.
    buffer_.clear(kWhite);
    RECT wide{10, 10, 10 + full.cx, 40};
    DrawTextA(dc, "Frequency response", -1, &wide, DT_SINGLELINE | DT_END_ELLIPSIS);
    // The ink of the last letter may stop short of its cell, hence the margin of 8 pixels.
    EXPECT_GT(buffer_.inkBox(kWhite).right, 10 + full.cx - 8);
}

TEST_F(TextTest, EscapementNineHundredRunsUpwardsFromTheReferencePoint) {
    HDC dc = buffer_.dc();
    SelectObject(dc, makeFont(14, 900));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBlue);
    SIZE extent{};
    // The extent is measured along the text, not on the screen: after a quarter turn cx becomes
    // the height of the painted box and cy its width.
    GetTextExtentPoint32A(dc, "Label", 5, &extent);
    TextOutA(dc, 50, 100, "Label", 5);
    // The cell turns about its top-left corner: columns 50 .. 50 + height, rows above 100.
    EXPECT_TRUE(sameRect(buffer_.inkBox(kWhite), RECT{50, 100 - extent.cx, 50 + extent.cy, 100}))
        << describe(buffer_.inkBox(kWhite));
    // The first letter is at the bottom: its ink lies in the lower part of the column.
    buffer_.clear(kWhite);
    SetBkMode(dc, TRANSPARENT);
    SIZE first{};
    GetTextExtentPoint32A(dc, "L", 1, &first);
    TextOutA(dc, 50, 100, "L", 1);
    EXPECT_GE(buffer_.inkBox(kWhite).top, 100 - first.cx);
}

}  // namespace
