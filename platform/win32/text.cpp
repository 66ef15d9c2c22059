// Fonts and text: faces matched with fontconfig, glyphs from FreeType, the platform's cell metrics
// (ascent and descent from the OS/2 Windows metrics), text output at a point with its escapement,
// DrawText into a rectangle and text extents.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/win32/internal.h"

namespace tamvero_win32 {

// Owns one FreeType face and closes it when the last font sharing it goes away. It is kept behind
// a shared_ptr, since a plain copy would close the same face twice.
struct FontFace {
    FT_Face face = nullptr;
    ~FontFace() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

namespace {

struct FontLibrary {
    FT_Library library = nullptr;
    // Keyed by file path and face index within the file. The pointers are weak, so this cache does
    // not keep a face open once no font uses it; openFace refills an expired slot.
    std::map<std::pair<std::string, int>, std::weak_ptr<FontFace>> faces;
    FontLibrary() {
        FT_Init_FreeType(&library);
        FcInit();
    }
    // fontconfig's configuration is released at exit; FreeType stays for faces that fonts still hold.
    ~FontLibrary() { FcFini(); }
};

FontLibrary& fonts() {
    // Built on first use, so FreeType and fontconfig start when the first font is opened.
    static FontLibrary instance;
    return instance;
}

// Dialog and system face names that name no installed family: the platform's sans-serif.
const char* familyFor(const char* requested) {
    static const char* const sansAliases[] = {"MS Shell Dlg",
                                              "MS Shell Dlg 2",
                                              "MS Sans Serif",
                                              "Microsoft Sans Serif",
                                              "Tahoma",
                                              "Segoe UI",
                                              "System",
                                              "Helv",
                                              ""};
    for (const char* alias : sansAliases) {
        // Case is ignored. A name outside the list comes back as the same pointer, so that result
        // lives no longer than the caller's buffer.
        if (strcasecmp(requested, alias) == 0) {
            return "Arial";
        }
    }
    return requested;
}

std::shared_ptr<FontFace> openFace(const LOGFONTA& log) {
    // One byte longer than the field and zero-filled, so a face name that uses all LF_FACESIZE
    // bytes is still terminated.
    char requested[LF_FACESIZE + 1] = {};
    std::memcpy(requested, log.lfFaceName, LF_FACESIZE);
    const char* family = familyFor(requested);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Zero or less means the weight is left open and becomes normal; larger values are capped at
    // 1000, the top of the OpenType scale that the conversion below expects.
    const int weight = log.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(log.lfWeight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, log.lfItalic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if ((log.lfPitchAndFamily & 0x3) == FIXED_PITCH || (log.lfPitchAndFamily & 0xF0) == FF_MODERN) {
        // Added after the requested family, so it ranks second: an installed family of the
        // requested name is still preferred, and monospace steers the choice when there is none.
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    }
    // Both substitutions must run before FcFontMatch: the first applies the configured aliases and
    // rules, the second fills in whatever the pattern still leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return nullptr;
    }
    FcChar8* file = nullptr;
    int index = 0;
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        // The string belongs to the match pattern, so it is copied before that pattern is
        // destroyed.
        path = reinterpret_cast<const char*>(file);
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
    if (path.empty()) {
        return nullptr;
    }
    // The key is what fontconfig found, not what was asked for, so two names that resolve to one
    // file share a face. Fonts of different sizes then share it too, which is why the size is set
    // again before each glyph is loaded.
    auto key = std::make_pair(path, index);
    if (auto existing = fonts().faces[key].lock()) {
        return existing;
    }
    auto face = std::make_shared<FontFace>();
    if (FT_New_Face(fonts().library, path.c_str(), index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    fonts().faces[key] = face;
    return face;
}

// Windows-1252 to Unicode for the bytes of an ANSI string.
FT_ULong codePointOf(unsigned char c) {
    static const uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // The two code pages differ only in 0x80 to 0x9F, so the index runs from 0 to 31. Other bytes
    // are their own code point: 0xE9 stays U+00E9.
    return c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
}

int scaled(int64_t units, int pixelsPerEm, int unitsPerEm) {
    // Converts font design units to pixels, rounding to nearest: 1854 units at 14 pixels per em of
    // 2048 units give 12.67, so 13.
    return static_cast<int>(std::lround(static_cast<double>(units) * pixelsPerEm / unitsPerEm));
}

bool setSize(Font* font) {
    if (!font->face || font->face->face == nullptr) {
        return false;
    }
    // The size is state of the shared FreeType face, not of the font, and another font may have
    // changed it since the last call. Width comes first, then height.
    return FT_Set_Pixel_Sizes(font->face->face, static_cast<FT_UInt>(font->pixelsPerEmX),
                              static_cast<FT_UInt>(font->pixelsPerEm)) == 0;
}

// Whether the font can give glyphs. The answer never changes, and setting a size runs the face's
// hinting program, so it is asked once; loading a glyph sets the size itself.
bool sizeAccepted(Font* font) {
    if (!font->sizeAccepted.has_value()) {
        font->sizeAccepted = setSize(font);
    }
    return *font->sizeAccepted;
}

}  // namespace

// A rendered glyph: its advance, its bitmap's offset from the pen on the baseline, its coverage.
struct Glyph {
    // A glyph that could not be loaded keeps these zeros: it takes no room and draws nothing.
    int advance = 0;
    int left = 0;
    // Counted upwards from the baseline to the bitmap's first row, so that row sits at ascent -
    // top in the text cell.
    int top = 0;
    int width = 0;
    int rows = 0;
    // One byte per pixel from 0 to 255, row by row without padding, whatever layout FreeType
    // rendered.
    std::vector<uint8_t> coverage;
};

namespace {

const Glyph& glyphOf(Font* font, unsigned char c) {
    // A reference into the font's cache, so the assignment below fills the slot itself. The font
    // must have a face: callers check sizeAccepted first, as the face is dereferenced further
    // down.
    std::shared_ptr<Glyph>& cached = font->glyphs[c];
    if (cached) {
        return *cached;
    }
    // Stored before loading, so a failed load is remembered as an empty glyph and not tried again
    // for every character.
    cached = std::make_shared<Glyph>();
    Glyph& glyph = *cached;
    FT_Face face = font->face->face;
    const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER |
                           (font->antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (setSize(font) && FT_Load_Char(face, codePointOf(c), flags) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The advance is in 1/64 pixel, and adding 32 rounds to nearest: 620 is 9.69 pixels and
        // (620 + 32) >> 6 gives 10.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
        for (int row = 0; row < glyph.rows; ++row) {
            // Rows are stepped by pitch, not width, because FreeType may pad them and packs eight
            // pixels to a byte in mono bitmaps.
            const unsigned char* source =
                bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (int column = 0; column < glyph.width; ++column) {
                // Mono pixels are bits with the leftmost highest: column 10 is bit 5 of byte 1.
                // They widen to 0 or 255, so drawing handles both modes alike.
                const unsigned value =
                    bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                        ? (((source[column / 8] >> (7 - column % 8)) & 1) != 0 ? 255u : 0u)
                        : source[column];
                glyph.coverage[static_cast<size_t>(row) * static_cast<size_t>(glyph.width) +
                               static_cast<size_t>(column)] = static_cast<uint8_t>(value);
            }
        }
    }
    return glyph;
}

}  // namespace

std::unique_ptr<Font> makeFont(const LOGFONTA& log) {
    auto font = std::make_unique<Font>();
    font->log = log;
    font->face = openFace(log);
    font->antialiased = log.lfQuality != NONANTIALIASED_QUALITY;
    TEXTMETRICA& m = font->metrics;
    // Without a face the font still exists, with a cell height taken from the request, so layout
    // by line height keeps working. sizeAccepted is false for it, so it draws nothing and measures
    // zero wide.
    if (!font->face) {
        font->pixelsPerEm = std::max<LONG>(log.lfHeight < 0 ? -log.lfHeight : log.lfHeight, 1);
        font->pixelsPerEmX = font->pixelsPerEm;
        m.tmHeight = font->pixelsPerEm;
        m.tmAscent = font->pixelsPerEm;
        return font;
    }
    FT_Face face = font->face->face;
    // Faces that do not scale have no em size; the fallback keeps the divisions below defined.
    const int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The Windows ascent and descent decide the cell; the face's own values step in when the table
    // or the figure is missing. FreeType's descender is negative below the baseline, hence the
    // sign change for descent.
    const int64_t ascentUnits =
        os2 != nullptr && os2->usWinAscent != 0 ? os2->usWinAscent : face->ascender;
    const int64_t descentUnits =
        os2 != nullptr && os2->usWinDescent != 0 ? os2->usWinDescent : -face->descender;
    // Negative height: the character height (em) in pixels; positive: the cell height.
    int pixelsPerEm = 0;
    if (log.lfHeight < 0) {
        pixelsPerEm = -log.lfHeight;
    } else if (log.lfHeight > 0) {
        // Solves for the em size whose cell has the requested height. With ascent 1854, descent
        // 434 and an em of 2048, height 16 gives 16 * 2048 / 2288 = 14.3, so 14; the metrics below
        // then come to 13 + 3 = 16 again.
        pixelsPerEm =
            static_cast<int>(std::lround(static_cast<double>(log.lfHeight) * unitsPerEm /
                                         static_cast<double>(ascentUnits + descentUnits)));
    } else {
        pixelsPerEm = 16;
    }
    pixelsPerEm = std::clamp(pixelsPerEm, 1, 2048);
    font->pixelsPerEm = pixelsPerEm;
    font->pixelsPerEmX = pixelsPerEm;
    const int averageUnits =
        os2 != nullptr && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : unitsPerEm / 2;
    // A requested width is that of the average character and stretches only the horizontal scale.
    // Width 8 with an average of 904 units in 2048 gives 18 pixels per em, whatever the vertical
    // size.
    if (log.lfWidth > 0) {
        font->pixelsPerEmX =
            std::clamp(static_cast<int>(std::lround(static_cast<double>(log.lfWidth) * unitsPerEm /
                                                    averageUnits)),
                       1, 2048);
    }
    m.tmAscent = scaled(ascentUnits, pixelsPerEm, unitsPerEm);
    m.tmDescent = scaled(descentUnits, pixelsPerEm, unitsPerEm);
    // Summed from the rounded parts, not scaled on its own, so the baseline and the bottom of the
    // cell always agree with the height.
    m.tmHeight = m.tmAscent + m.tmDescent;
    // The part of the cell beyond the em: a 16 pixel cell on a 14 pixel em leaves 2.
    m.tmInternalLeading = std::max(m.tmHeight - pixelsPerEm, 0);
    m.tmExternalLeading = 0;
    m.tmAveCharWidth = scaled(averageUnits, font->pixelsPerEmX, unitsPerEm);
    m.tmMaxCharWidth = scaled(face->max_advance_width, font->pixelsPerEmX, unitsPerEm);
    m.tmWeight = log.lfWeight <= 0 ? FW_NORMAL : log.lfWeight;
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFF;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = log.lfItalic;
    m.tmUnderlined = log.lfUnderline;
    m.tmStruckOut = log.lfStrikeOut;
    m.tmPitchAndFamily =
        FT_IS_FIXED_WIDTH(face) ? 0x06 : 0x07;  // vector and TrueType bits; fixed clears bit 0
    if (FT_IS_FIXED_WIDTH(face)) {
        m.tmPitchAndFamily = 0x06;
    }
    m.tmCharSet = log.lfCharSet;
    return font;
}

Font* defaultFont() { return static_cast<Font*>(stockObject(SYSTEM_FONT)); }

SIZE measureText(Font* font, const char* text, size_t length) {
    // The height is filled in before the early return, so a font that cannot give glyphs still
    // reports its line height with a width of 0. A null font reports 0 by 0.
    SIZE size{0, font != nullptr ? font->metrics.tmHeight : 0};
    if (font == nullptr || !sizeAccepted(font)) {
        return size;
    }
    int64_t width = 0;
    for (size_t i = 0; i < length; ++i) {
        // Adds the same whole-pixel advances by which drawText moves its pen, so measured and
        // drawn widths agree. Overhang beyond the last advance is not included.
        width += glyphOf(font, static_cast<unsigned char>(text[i])).advance;
    }
    size.cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
    return size;
}

// Text is laid out in its own space (u along the baseline, v downwards, origin at the cell's
// top-left), rendered into a coverage buffer and mapped onto the canvas turned by the escapement.
void drawText(DeviceContext* dc, const Canvas& canvas, int64_t x, int64_t y, const char* text,
              size_t length) {
    Font* font = dc->font != nullptr ? dc->font : defaultFont();
    if (canvas.empty() || length == 0 || font == nullptr || !sizeAccepted(font)) {
        return;
    }
    const int ascent = font->metrics.tmAscent;
    const int cellHeight = font->metrics.tmHeight;
    // Layout pass: the union of the glyph boxes with the cell.
    const SIZE cell = measureText(font, text, length);
    // Starts from the cell and grows where glyphs stick out. A first glyph with left -1 makes minU
    // -1, and buffer column 0 then stands for u = -1.
    int64_t minU = 0;
    int64_t maxU = cell.cx;
    int64_t minV = 0;
    int64_t maxV = cellHeight;
    int64_t pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const Glyph& glyph = glyphOf(font, static_cast<unsigned char>(text[i]));
        if (glyph.width > 0 && glyph.rows > 0) {
            minU = std::min<int64_t>(minU, pen + glyph.left);
            maxU = std::max<int64_t>(maxU, pen + glyph.left + glyph.width);
            minV = std::min<int64_t>(minV, ascent - glyph.top);
            maxV = std::max<int64_t>(maxV, ascent - glyph.top + glyph.rows);
        }
        pen += glyph.advance;
    }
    const int64_t bufferWidth = maxU - minU;
    const int64_t bufferHeight = maxV - minV;
    // Caps the buffer at 2^26 bytes (64 MiB); longer or larger text is not drawn at all.
    if (bufferWidth <= 0 || bufferHeight <= 0 || bufferWidth * bufferHeight > (int64_t{1} << 26)) {
        return;
    }
    // All glyphs are gathered here before anything reaches the canvas, so an opaque background
    // cannot paint over the overhang of a neighbouring glyph.
    std::vector<uint8_t> coverage(static_cast<size_t>(bufferWidth * bufferHeight), 0);
    pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const Glyph& glyph = glyphOf(font, static_cast<unsigned char>(text[i]));
        // Subtracting minU and minV moves text coordinates to buffer coordinates. The layout pass
        // covered these same boxes with the same pen, so the indices below stay inside the buffer.
        const int64_t originU = pen + glyph.left - minU;
        const int64_t originV = ascent - glyph.top - minV;
        for (int row = 0; row < glyph.rows; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                uint8_t& cellCoverage =
                    coverage[static_cast<size_t>((originV + row) * bufferWidth + originU + column)];
                const unsigned value =
                    glyph.coverage[static_cast<size_t>(row) * static_cast<size_t>(glyph.width) +
                                   static_cast<size_t>(column)];
                // Overlapping glyphs add up and saturate: 200 + 100 stays at 255 instead of
                // wrapping to 44.
                cellCoverage = static_cast<uint8_t>(std::min(255u, cellCoverage + value));
            }
        }
        pen += glyph.advance;
    }
    // Mapping: text pixel (u, v) goes to the canvas through the rotation by the escapement.
    const double angle = static_cast<double>(font->log.lfEscapement) / 10.0 * M_PI / 180.0;
    // Escapement is in tenths of a degree, counter-clockwise. Multiples of 900 become 0 to 3,
    // negative ones included: -900 / 900 is -1, and (-1 % 4 + 4) % 4 is 3, the same as 2700.
    // Anything else, such as 450, becomes -1 and takes the sampling path.
    const int quarter =
        font->log.lfEscapement % 900 == 0 ? ((font->log.lfEscapement / 900) % 4 + 4) % 4 : -1;
    const bool opaque = dc->backgroundMode == OPAQUE;
    auto put = [&](int64_t u, int64_t v, int64_t cx, int64_t cy) {
        // The background fills the cell alone, not the overhang that widened the buffer. It goes
        // down before the text pixel, which is then blended over it.
        const bool inCell = u >= 0 && u < cell.cx && v >= 0 && v < cellHeight;
        // Needs u in minU..maxU - 1 and v in minV..maxV - 1; both paths below keep to these
        // ranges.
        const unsigned value = coverage[static_cast<size_t>((v - minV) * bufferWidth + (u - minU))];
        if (opaque && inCell) {
            canvas.plot(cx, cy, dc->backgroundColour);
        }
        if (value != 0) {
            canvas.blend(cx, cy, dc->textColour, value);
        }
    };
    if (quarter >= 0) {
        // Exact quarter turns: each text pixel lands on one canvas pixel.
        auto putAll = [&](auto toCanvas) {
            for (int64_t v = minV; v < maxV; ++v) {
                for (int64_t u = minU; u < maxU; ++u) {
                    const auto [cx, cy] = toCanvas(u, v);
                    put(u, v, cx, cy);
                }
            }
        };
        switch (quarter) {
        case 0: putAll([&](int64_t u, int64_t v) { return std::pair{x + u, y + v}; }); break;
        case 1:  // 900: running upwards
            // The -1 is there because a pixel covers a whole unit: turned upwards, the first one
            // lies just above y. With x 10 and y 50, u = 0 lands on row 49 and u = 5 on row 44.
            putAll([&](int64_t u, int64_t v) { return std::pair{x + v, y - 1 - u}; });
            break;
        case 2:
            putAll([&](int64_t u, int64_t v) { return std::pair{x - 1 - u, y - 1 - v}; });
            break;
        default:  // 2700: running downwards
            // Here v runs leftwards, so it is v that carries the -1: with x 10, the top text row
            // fills column 9.
            putAll([&](int64_t u, int64_t v) { return std::pair{x - 1 - v, y + u}; });
            break;
        }
        return;
    }
    // Other angles: every canvas pixel of the turned box samples the text pixel under its centre.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Seeds beyond any real coordinate, so the first corner replaces them all.
    double lowX = 1e300;
    double highX = -1e300;
    double lowY = 1e300;
    double highY = -1e300;
    for (int64_t cu : {minU, maxU}) {
        for (int64_t cv : {minV, maxV}) {
            // Turns a corner of the text box with y pointing down, hence the minus on the sine
            // term of py. At 30 degrees, u = 10 and v = 0 land 8.66 to the right and 5 up.
            const double px =
                static_cast<double>(x) + static_cast<double>(cu) * c + static_cast<double>(cv) * s;
            const double py =
                static_cast<double>(y) - static_cast<double>(cu) * s + static_cast<double>(cv) * c;
            lowX = std::min(lowX, px);
            highX = std::max(highX, px);
            lowY = std::min(lowY, py);
            highY = std::max(highY, py);
        }
    }
    // The turned box is cut to the clip before the loops, so parts outside it cost no sampling.
    const int64_t fromX = std::max(static_cast<int64_t>(std::floor(lowX)), canvas.clipLeft);
    const int64_t toX = std::min(static_cast<int64_t>(std::ceil(highX)), canvas.clipRight);
    const int64_t fromY = std::max(static_cast<int64_t>(std::floor(lowY)), canvas.clipTop);
    const int64_t toY = std::min(static_cast<int64_t>(std::ceil(highY)), canvas.clipBottom);
    for (int64_t py = fromY; py < toY; ++py) {
        for (int64_t px = fromX; px < toX; ++px) {
            // Half a pixel is added to sample at the centre of the canvas pixel.
            const double dx = static_cast<double>(px - x) + 0.5;
            const double dy = static_cast<double>(py - y) + 0.5;
            // The inverse of the corner rotation: (8.66, -5) at 30 degrees goes back to u = 10, v
            // = 0. Going from canvas to text leaves no holes, which mapping text pixels forward
            // would. floor sends -0.3 to -1, where a plain cast would pull it into column 0.
            const auto u = static_cast<int64_t>(std::floor(dx * c - dy * s));
            const auto v = static_cast<int64_t>(std::floor(dx * s + dy * c));
            // The upright box around turned text has corners that hold no text; they are left
            // untouched.
            if (u >= minU && u < maxU && v >= minV && v < maxV) {
                put(u, v, px, py);
            }
        }
    }
}

}  // namespace tamvero_win32

using namespace tamvero_win32;

namespace {

// Callers hold gdiMutex for as long as they use the result, and treat null as a bad handle.
DeviceContext* findDC(HDC dc) { return findObjectOf<DeviceContext>(dc, ObjectKind::DeviceContext); }

size_t lengthOf(LPCSTR text, int length) {
    if (text == nullptr) {
        return 0;
    }
    // A negative length means the text is null-terminated. Null text counts as empty whatever
    // length was passed.
    return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

// DrawText's prefix rule: "&&" shows one ampersand, a single "&" is dropped (it marks a mnemonic).
std::string withoutPrefixes(const char* text, size_t length) {
    std::string shown;
    shown.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '&') {
            // Looks ahead only within length, since the text need not be terminated. "A&&B&C"
            // becomes "A&BC", and an ampersand at the very end is dropped.
            if (i + 1 < length && text[i + 1] == '&') {
                shown.push_back('&');
                ++i;
            }
            continue;
        }
        shown.push_back(text[i]);
    }
    return shown;
}

}  // namespace

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    // The narrowing casts keep the low byte of each argument, so an italic value of 256 would
    // arrive as 0.
    log.lfItalic = static_cast<BYTE>(italic);
    log.lfUnderline = static_cast<BYTE>(underline);
    log.lfStrikeOut = static_cast<BYTE>(strikeOut);
    log.lfCharSet = static_cast<BYTE>(charSet);
    log.lfOutPrecision = static_cast<BYTE>(outPrecision);
    log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) {
        // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so a longer name is
        // cut and still terminated.
        std::strncpy(log.lfFaceName, faceName, LF_FACESIZE - 1);
    }
    // No lock is taken here, because CreateFontIndirectA locks gdiMutex itself.
    return CreateFontIndirectA(&log);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* log) {
    if (log == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTA copy = *log;
    // The caller's structure is const and may hold an unterminated name, so the end is forced on a
    // copy.
    copy.lfFaceName[LF_FACESIZE - 1] = '\0';
    // Held while the face is opened too, because the face cache and the FreeType library have no
    // lock of their own.
    std::lock_guard<std::mutex> lock(gdiMutex());
    return static_cast<HFONT>(registerObject(makeFont(copy)));
}

BOOL WINAPI GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    // Length must be explicit here: a negative one is refused, unlike in DrawTextA. Null text is
    // accepted with length 0 and gives width 0.
    if (dc == nullptr || size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *size = measureText(dc->font, text, static_cast<size_t>(length));
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC handle, LPTEXTMETRICA metrics) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || metrics == nullptr || dc->font == nullptr) {
        return FALSE;
    }
    *metrics = dc->font->metrics;
    return TRUE;
}

int WINAPI GetTextFaceA(HDC handle, int capacity, LPSTR faceName) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || dc->font == nullptr) {
        return 0;
    }
    // This is the name the font was created with, not the family that fontconfig matched.
    const size_t length = strnlen(dc->font->log.lfFaceName, LF_FACESIZE);
    if (faceName == nullptr) {
        // Without a buffer the answer is the size to allocate, terminator included; the count
        // returned after copying leaves the terminator out.
        return static_cast<int>(length + 1);
    }
    if (capacity <= 0) {
        return 0;
    }
    // One place is kept for the terminator: capacity 4 turns "Tahoma" into "Tah" and returns 3.
    const size_t copied = std::min(length, static_cast<size_t>(capacity - 1));
    std::memcpy(faceName, dc->font->log.lfFaceName, copied);
    faceName[copied] = '\0';
    return static_cast<int>(copied);
}

BOOL WINAPI TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || length < 0 || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The point is the top-left corner of the text cell, not the baseline; drawText adds the
    // ascent itself.
    drawText(dc, canvasOf(dc), x, y, text, static_cast<size_t>(length));
    return TRUE;
}

int WINAPI DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    DeviceContext* dc = findDC(handle);
    if (dc == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t count = lengthOf(text, length);
    std::string shown = (format & DT_NOPREFIX) != 0
                            ? std::string(text != nullptr ? text : "", count)
                            : withoutPrefixes(text != nullptr ? text : "", count);
    // Lines: one for DT_SINGLELINE, else split at line breaks.
    std::vector<std::string> lines;
    if ((format & DT_SINGLELINE) != 0) {
        for (char& c : shown) {
            // Each of the two characters becomes its own space, so "a\r\nb" shows two spaces.
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        lines.push_back(shown);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= shown.size(); ++i) {
            // Running i up to the size itself closes the last line without a break after it. "a\n"
            // therefore gives "a" and an empty line, and empty text gives one empty line, so the
            // height is never less than one line.
            if (i == shown.size() || shown[i] == '\n') {
                std::string line = shown.substr(start, i - start);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(line);
                start = i + 1;
            }
        }
    }
    Font* font = dc->font != nullptr ? dc->font : defaultFont();
    const int lineHeight = font->metrics.tmHeight;
    // Widened before subtracting, so edges far apart cannot overflow.
    const int64_t rectWidth = static_cast<int64_t>(rect->right) - rect->left;
    const int64_t rectHeight = static_cast<int64_t>(rect->bottom) - rect->top;
    const int64_t textHeight =
        static_cast<int64_t>(lineHeight) * static_cast<int64_t>(lines.size());
    // End ellipsis: the longest start of the line that fits with "..." after it.
    if ((format & DT_END_ELLIPSIS) != 0) {
        for (std::string& line : lines) {
            if (measureText(font, line.data(), line.size()).cx <= rectWidth) {
                continue;
            }
            // Drops one character at a time from the end. With 8 pixels per letter, 4 per dot and
            // a width of 50, "Settings" (64) shrinks until "Sett..." needs 32 + 12 = 44. One byte
            // is one character here, so no cut can split one.
            size_t keep = line.size();
            while (keep > 0) {
                std::string candidate = line.substr(0, keep - 1) + "...";
                --keep;
                // keep has already been lowered to match the candidate, so on leaving the loop it
                // is the number of characters that fitted.
                if (measureText(font, candidate.data(), candidate.size()).cx <= rectWidth) {
                    break;
                }
            }
            // If nothing fitted, keep is 0 and the line becomes "..." even where that is wider
            // than the rectangle.
            line = line.substr(0, keep) + "...";
        }
    }
    int64_t widest = 0;
    for (const std::string& line : lines) {
        // Measured after shortening, so DT_CALCRECT reports the width of the text as it would be
        // shown.
        widest = std::max<int64_t>(widest, measureText(font, line.data(), line.size()).cx);
    }
    int64_t top = rect->top;
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0) {
            // A 16 pixel line in a 30 pixel rectangle starts 7 below its top. A line taller than
            // the rectangle gives a negative offset and sticks out at both ends.
            top = rect->top + (rectHeight - textHeight) / 2;
        } else if ((format & DT_BOTTOM) != 0) {
            top = rect->bottom - textHeight;
        }
    }
    if ((format & DT_CALCRECT) != 0) {
        // Measuring moves only the right and bottom edges and returns before any drawing. Bottom
        // is counted from the rectangle's own top, so vertical alignment has no effect on it.
        rect->right =
            static_cast<LONG>(std::clamp<int64_t>(rect->left + widest, INT32_MIN, INT32_MAX));
        rect->bottom =
            static_cast<LONG>(std::clamp<int64_t>(rect->top + textHeight, INT32_MIN, INT32_MAX));
        return static_cast<int>(textHeight);
    }
    Canvas canvas = canvasOf(dc);
    if ((format & DT_NOCLIP) == 0) {
        // Intersects with the clip already there, so the rectangle can narrow the drawing area but
        // never widen it. canvas is a local, so the change ends with this call.
        canvas.clipLeft = std::max<int64_t>(canvas.clipLeft, rect->left);
        canvas.clipTop = std::max<int64_t>(canvas.clipTop, rect->top);
        canvas.clipRight = std::min<int64_t>(canvas.clipRight, rect->right);
        canvas.clipBottom = std::min<int64_t>(canvas.clipBottom, rect->bottom);
    }
    int64_t lineTop = top;
    for (const std::string& line : lines) {
        const int64_t width = measureText(font, line.data(), line.size()).cx;
        int64_t left = rect->left;
        if ((format & DT_CENTER) != 0) {
            // Centring is tested first and wins when both flags are set. A line wider than the
            // rectangle starts left of it by half the excess.
            left = rect->left + (rectWidth - width) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            left = rect->right - width;
        }
        drawText(dc, canvas, left, lineTop, line.data(), line.size());
        lineTop += lineHeight;
    }
    // Distance from the rectangle's top to the end of the text: an offset of 7 and a 16 pixel line
    // return 23.
    return static_cast<int>(top - rect->top + textHeight);
}
