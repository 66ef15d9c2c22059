/*
 * Builds binary Windows resource records at compile time and exposes them as one constant table.
 * Each record comes from a stateless lambda that CompileRecord runs twice, first to count bytes
 * and then to fill an exactly sized array, so a builder must write the same number of bytes on
 * both runs. The icon pictures are computed pixel by pixel from a formula, and the group record
 * describes them from the same ICON_IMAGES table. The version block is a tree of nodes whose
 * lengths are patched in once their contents are written. The table at the end holds pointers into
 * these static arrays, so nothing is copied or allocated at run time.
 */
#include "resources/effect_resources.h"

#include "resources/resource_writer.h"

namespace {

// ---- Dialog 101: an extended template without controls ----

constexpr uint32_t DIALOG_STYLE = 0x80000000u    // WS_POPUP
                                  | 0x04000000u  // WS_CLIPSIBLINGS
                                  | 0x02000000u  // WS_CLIPCHILDREN
                                  | 0x00C00000u  // WS_CAPTION
                                  | 0x00080000u  // WS_SYSMENU
                                  | 0x00040000u  // WS_THICKFRAME
                                  | 0x40u        // DS_SETFONT
                                  | 0x08u;       // DS_FIXEDSYS
static_assert(DIALOG_STYLE == 0x86CC0048u);

constexpr auto DIALOG_TEMPLATE = CompileRecord([](auto& w) {
    w.U16(1);       // dlgVer
    w.U16(0xFFFF);  // signature
    w.U32(0);       // helpID
    w.U32(0);       // exStyle
    w.U32(DIALOG_STYLE);
    w.U16(0);    // cDlgItems
    w.U16(0);    // x
    w.U16(0);    // y
    // Position and size are in dialog units, which scale with the dialog font, not in pixels.
    w.U16(450);  // cx
    w.U16(300);  // cy
    w.U16(0);    // no menu
    w.U16(0);    // the system dialog class
    w.Utf16("Spectrum estimation tool");
    // These font fields and the typeface name are present because DIALOG_STYLE contains
    // DS_SETFONT; a reader takes that bit as the sign that they follow the title.
    w.U16(8);  // pointsize
    w.U16(0);  // weight
    w.U8(0);   // italic
    w.U8(0);   // charset
    w.Utf16("MS Shell Dlg");
});

// ---- Icon group 104: a small spectrum picture at four sizes and depths ----

struct IconImage {
    int size;
    int bitsPerPixel;
};
// Position matters: entry i is ICON_IMAGE<i> and has icon resource id i + 1 in both ICON_GROUP and
// RESOURCES. A 4-bit image needs an even size, since its pixels are written in pairs.
constexpr IconImage ICON_IMAGES[4] = {{16, 4}, {32, 4}, {48, 8}, {32, 8}};

// The standard 16-colour palette (B, G, R); the 8-bit images add a green-to-yellow ramp at 16..79.
constexpr uint8_t BASE_PALETTE[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},   {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},     {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
};
// Indexes into BASE_PALETTE. They hold at both depths because the 8-bit palette starts with the
// same 16 entries.
constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_DARK_GREEN = 2;
constexpr int COLOUR_GREY = 8;
constexpr int COLOUR_RED = 9;
constexpr int COLOUR_GREEN = 10;
constexpr int COLOUR_YELLOW = 11;
constexpr int RAMP_FIRST = 16;
constexpr int RAMP_LENGTH = 64;

// Two spectral lines over a low floor, as fractions of the plot height, at u in [0, 1].
constexpr double SpectrumShape(double u) {
    // Each line is a bell of the form 1 / (1 + d * d), centred at 0.32 and 0.71, falling to half
    // its height 0.07 and 0.05 away. With the floor and the other line's tail, the peaks reach
    // about 0.89 and 0.56.
    const double a = (u - 0.32) / 0.07;
    const double b = (u - 0.71) / 0.05;
    return 0.08 + 0.80 / (1.0 + a * a) + 0.45 / (1.0 + b * b);
}

// Colour index of pixel (x, y), y counted from the top: a frame, the filled spectrum under its
// outline, black above.
constexpr int IconPixel(int x, int y, int size, int bitsPerPixel) {
    // For size 16 this gives margin 2, left 2, top 2, bottom 13 and right 14, so the plot is 11
    // rows high.
    const int margin = size / 8;
    const int left = margin;
    const int bottom = size - 1 - margin;
    const int top = margin;
    const int right = size - 1 - margin / 2;
    // The two axes are tested before the blank area, because the test for black also covers the
    // left column and the bottom row and would erase them.
    if (x == left && y >= top && y <= bottom) return COLOUR_GREY;
    if (y == bottom && x >= left && x <= right) return COLOUR_GREY;
    if (x <= left || x > right || y < top || y >= bottom) return COLOUR_BLACK;
    const double u = (x - left + 0.5) / (right - left);
    const double level = SpectrumShape(u) > 1.0 ? 1.0 : SpectrumShape(u);
    const int height = bottom - top;
    // Rows count downwards, so the level is subtracted from the bottom. At size 16 and x = 6, u is
    // 0.375 and the level about 0.584; 0.584 * 11 + 0.5 truncates to 6, which puts the outline at
    // row 7.
    const int curveY = bottom - static_cast<int>(level * height + 0.5);
    if (y < curveY) return COLOUR_BLACK;
    if (y == curveY) return bitsPerPixel == 4 ? COLOUR_YELLOW : COLOUR_RED;
    if (bitsPerPixel == 4) return (bottom - y) * 2 > height ? COLOUR_GREEN : COLOUR_DARK_GREEN;
    // Here bottom - y lies between 1 and height - 1, so the result stays inside the 64 ramp
    // entries and the colour rises with height above the axis.
    const int ramp = (bottom - y) * (RAMP_LENGTH - 1) / height;
    return RAMP_FIRST + ramp;
}

// Bitmap rows are padded to whole 32-bit units: 48 mask bits would fit in 6 bytes but take 8.
constexpr int RowBytes(int bits) { return ((bits + 31) / 32) * 4; }
constexpr int PaletteSize(int bitsPerPixel) { return 1 << bitsPerPixel; }
// Header, palette, colour rows and mask rows. The 16-pixel 4-bit image takes 40 + 64 + 128 + 64 =
// 296 bytes. ICON_GROUP states this size for each image, so it must agree with what ICON_IMAGE
// writes.
constexpr uint32_t ImageBytes(const IconImage& image) {
    const int xorBytes = RowBytes(image.size * image.bitsPerPixel) * image.size;
    const int andBytes = RowBytes(image.size) * image.size;
    return static_cast<uint32_t>(40 + 4 * PaletteSize(image.bitsPerPixel) + xorBytes + andBytes);
}

// The image number is a template argument rather than a capture, because CompileRecord
// default-constructs the builder, which only a captureless lambda allows.
template <int Image>
constexpr auto ICON_IMAGE = CompileRecord([](auto& w) {
    constexpr IconImage image = ICON_IMAGES[Image];
    const int size = image.size;
    const int bits = image.bitsPerPixel;
    const int xorBytes = RowBytes(size * bits) * size;
    const int andBytes = RowBytes(size) * size;
    // BITMAPINFOHEADER; the height covers the colour and the mask bitmap.
    w.U32(40);
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(2 * size));
    w.U16(1);
    w.U16(static_cast<uint32_t>(bits));
    w.U32(0);
    // Counts the pixel data alone, without header and palette: 128 + 64 = 192 for the first image.
    w.U32(static_cast<uint32_t>(xorBytes + andBytes));
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    for (int c = 0; c < PaletteSize(bits); ++c) {
        uint32_t blue = 0, green = 0, red = 0;
        if (c < 16) {
            blue = BASE_PALETTE[c][0];
            green = BASE_PALETTE[c][1];
            red = BASE_PALETTE[c][2];
        } else if (c < RAMP_FIRST + RAMP_LENGTH) {
            // Step 0 gives green 96 and red 0, step 63 gives 255 for both, which is yellow.
            // Entries from 80 upwards stay black and no pixel uses them.
            const int step = c - RAMP_FIRST;
            green = static_cast<uint32_t>(96 + step * 159 / (RAMP_LENGTH - 1));
            red = static_cast<uint32_t>(step * 255 / (RAMP_LENGTH - 1));
        }
        w.U8(blue);
        w.U8(green);
        w.U8(red);
        w.U8(0);
    }
    // Colour rows bottom-up.
    for (int y = size - 1; y >= 0; --y) {
        const std::size_t rowStart = w.size;
        if (bits == 8) {
            for (int x = 0; x < size; ++x) w.U8(static_cast<uint32_t>(IconPixel(x, y, size, 8)));
        } else {
            for (int x = 0; x < size; x += 2) {
                // The left pixel goes in the high four bits. Colours at this depth never exceed
                // 11, so two fit in a byte.
                w.U8(static_cast<uint32_t>((IconPixel(x, y, size, 4) << 4) |
                                           IconPixel(x + 1, y, size, 4)));
            }
        }
        while (w.size - rowStart < static_cast<std::size_t>(RowBytes(size * bits))) w.U8(0);
    }
    // The mask: every pixel opaque.
    for (int i = 0; i < andBytes; ++i) w.U8(0);
});

constexpr auto ICON_GROUP = CompileRecord([](auto& w) {
    w.U16(0);  // reserved
    w.U16(1);  // icons
    w.U16(4);  // images
    for (int i = 0; i < 4; ++i) {
        const IconImage& image = ICON_IMAGES[i];
        w.U8(static_cast<uint32_t>(image.size));
        w.U8(static_cast<uint32_t>(image.size));
        w.U8(image.bitsPerPixel == 4 ? 16 : 0);  // colours; 0 stands for 256
        w.U8(0);
        w.U16(1);  // planes
        w.U16(static_cast<uint32_t>(image.bitsPerPixel));
        w.U32(ImageBytes(image));
        w.U16(static_cast<uint32_t>(i + 1));  // icon resource id
    }
});

// One image of each depth is checked against the computed size: 296 bytes here and 3752 for the
// 48-pixel one.
static_assert(ICON_IMAGE<0>.size() == ImageBytes(ICON_IMAGES[0]));
static_assert(ICON_IMAGE<2>.size() == ImageBytes(ICON_IMAGES[2]));

// ---- Manifest ----

constexpr auto MANIFEST = CompileRecord([](auto& w) {
    // Text writes no terminating zero, so the record ends with the last line break.
    w.Text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
        "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
        "    <security>\r\n"
        "      <requestedPrivileges>\r\n"
        "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\r\n"
        "      </requestedPrivileges>\r\n"
        "    </security>\r\n"
        "  </trustInfo>\r\n"
        "</assembly>\r\n");
});

// ---- Version block ----

// A version-block node: length, value length, type, key, padding; children follow; the length is
// patched in when the node ends.
template <typename Writer>
constexpr std::size_t BeginNode(Writer& w, uint32_t valueLength, uint32_t type, const char* key) {
    // The returned offset must be handed to EndNode, which overwrites the zero length written
    // here. The value length counts UTF-16 units for text nodes (type 1) and bytes for binary ones
    // (type 0).
    const std::size_t start = w.size;
    w.U16(0);
    w.U16(valueLength);
    w.U16(type);
    w.Utf16(key);
    w.Align4();
    return start;
}

template <typename Writer>
constexpr void EndNode(Writer& w, std::size_t start) {
    w.Patch16(start, static_cast<uint32_t>(w.size - start));
}

constexpr std::size_t TextLength(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

template <typename Writer>
constexpr void StringNode(Writer& w, const char* key, const char* value) {
    const std::size_t start = BeginNode(w, static_cast<uint32_t>(TextLength(value) + 1), 1, key);
    w.Utf16(value);
    // The length is taken before the padding, so a node leaves out its own trailing zeros while
    // its parents include them. "FileVersion" takes 6 bytes of header and 24 of key, padded to 32,
    // plus 16 of value: 48.
    EndNode(w, start);
    w.Align4();
}

constexpr uint32_t VERSION_MS = (1u << 16) | 0u;  // 1.0
constexpr uint32_t VERSION_LS = (0u << 16) | 0u;  // .0.0

constexpr auto VERSION_BLOCK = CompileRecord([](auto& w) {
    // The 52 bytes are the thirteen 32-bit fields that follow; adding or removing one means
    // changing this number.
    const std::size_t root = BeginNode(w, 52, 0, "VS_VERSION_INFO");
    w.U32(0xFEEF04BDu);  // signature
    w.U32(0x00010000u);  // structure version
    w.U32(VERSION_MS);   // file version
    w.U32(VERSION_LS);
    w.U32(VERSION_MS);  // product version
    w.U32(VERSION_LS);
    w.U32(0x3Fu);        // flags mask
    w.U32(0);            // flags
    w.U32(0x00040004u);  // 32-bit Windows
    w.U32(2);            // a dynamic library
    w.U32(0);
    w.U32(0);  // date
    w.U32(0);
    w.Align4();

    const std::size_t strings = BeginNode(w, 0, 1, "StringFileInfo");
    // The key is the language and code page in hexadecimal, 0409 and 04b0 (1200), and must match
    // the two values under "Translation".
    const std::size_t table = BeginNode(w, 0, 1, "040904b0");
    StringNode(w, "CompanyName", "Brontavelle developers");
    StringNode(w, "FileDescription", "Brontavelle spectrum estimation effect");
    StringNode(w, "FileVersion", "1.0.0.0");
    StringNode(w, "InternalName", "Brontavelle");
    StringNode(w, "OriginalFilename", "libbrontavelle.so");
    StringNode(w, "ProductName", "Brontavelle");
    StringNode(w, "ProductVersion", "1.0.0.0");
    EndNode(w, table);
    EndNode(w, strings);
    w.Align4();

    const std::size_t vars = BeginNode(w, 0, 1, "VarFileInfo");
    const std::size_t translation = BeginNode(w, 4, 0, "Translation");
    w.U16(0x0409);  // English (US)
    w.U16(1200);    // UTF-16
    EndNode(w, translation);
    EndNode(w, vars);
    // The root closes last, so that its length spans both the string and the translation branches.
    EndNode(w, root);
});

// Keeps only a pointer to the record's bytes, so the record must have static storage, as the
// constants above do.
template <typename Record>
constexpr ModuleResource Resource(uint16_t type, uint16_t id, uint16_t language,
                                  const Record& record) {
    return ModuleResource{type, id, language, record.data(), record.size()};
}

constexpr ModuleResource RESOURCES[] = {
    Resource(RESOURCE_TYPE_DIALOG, 101, LANGUAGE_ENGLISH_US, DIALOG_TEMPLATE),
    Resource(RESOURCE_TYPE_ICON, 1, LANGUAGE_ITALIAN, ICON_IMAGE<0>),
    Resource(RESOURCE_TYPE_ICON, 2, LANGUAGE_ITALIAN, ICON_IMAGE<1>),
    Resource(RESOURCE_TYPE_ICON, 3, LANGUAGE_ITALIAN, ICON_IMAGE<2>),
    Resource(RESOURCE_TYPE_ICON, 4, LANGUAGE_ITALIAN, ICON_IMAGE<3>),
    Resource(RESOURCE_TYPE_GROUP_ICON, 104, LANGUAGE_ITALIAN, ICON_GROUP),
    Resource(RESOURCE_TYPE_MANIFEST, 2, LANGUAGE_ENGLISH_US, MANIFEST),
    Resource(RESOURCE_TYPE_VERSION, 1, LANGUAGE_ENGLISH_US, VERSION_BLOCK),
};

}  // namespace

// The span refers to a static array and stays valid for as long as the module is loaded.
std::span<const ModuleResource> EffectResources() { return RESOURCES; }
