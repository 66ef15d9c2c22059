// The module's resources as the windowing layer receives them: dialog 101 byte for byte, icon
// group 104 with its four images, the manifest and the version block.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/effect_dialog.h"
#include "host/effect_module.h"
#include "platform/win32/tamvero_win32.h"
#include "resources/effect_resources.h"
#include "tests/host/effect_fixture.h"

namespace {

// Returns the first entry with this type and id, whatever its language, or null when there is
// none. The tests assert the result before using it and check the language separately.
const ModuleResource* Find(uint16_t type, uint16_t id) {
    for (const ModuleResource& resource : EffectResources()) {
        if (resource.type == type && resource.id == id) return &resource;
    }
    return nullptr;
}

std::vector<uint8_t> Bytes(const ModuleResource& resource) {
    return {resource.bytes, resource.bytes + resource.size};
}

// Little-endian reads byte by byte, so the address needs no alignment: C2 01 gives 450.
uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Read16 returns an unsigned 32-bit value, so shifting the upper half by 16 cannot run into a sign
// bit.
uint32_t Read32(const uint8_t* p) { return Read16(p) | (Read16(p + 2) << 16); }

// Widens each character with a zero high byte, which is right for ASCII text only, and ends with a
// two-byte terminator.
void AppendUtf16(std::vector<uint8_t>& bytes, const char* text) {
    for (; *text != '\0'; ++text) {
        bytes.push_back(static_cast<uint8_t>(*text));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

TEST(Resources, DialogTemplateByteForByte) {
    const ModuleResource* dialog = Find(RESOURCE_TYPE_DIALOG, EFFECT_DIALOG_RESOURCE);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->language, 1033);
    std::vector<uint8_t> expected = {
        0x01, 0x00,              // dlgVer
        0xFF, 0xFF,              // signature
        0x00, 0x00, 0x00, 0x00,  // helpID
        0x00, 0x00, 0x00, 0x00,  // exStyle
        0x48, 0x00, 0xCC, 0x86,  // style
        0x00, 0x00,              // cDlgItems
        0x00, 0x00, 0x00, 0x00,  // x, y
        0xC2, 0x01, 0x2C, 0x01,  // cx 450, cy 300
        0x00, 0x00,              // menu
        0x00, 0x00,              // class
    };
    AppendUtf16(expected, "Spectrum estimation tool");
    // In an extended dialog template the title is followed by the font's point size, here 8, its
    // weight, italic and character set bytes, and then the typeface name.
    for (uint8_t b : {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}) expected.push_back(b);
    AppendUtf16(expected, "MS Shell Dlg");
    EXPECT_EQ(Bytes(*dialog), expected);
}

TEST(Resources, IconGroupWithFourImagesOfTheGivenSizesAndDepths) {
    const ModuleResource* group = Find(RESOURCE_TYPE_GROUP_ICON, EFFECT_ICON_RESOURCE);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->language, 1040);
    // An icon group is a 6-byte header followed by one 14-byte entry per image, 62 bytes for four.
    ASSERT_EQ(group->size, 6u + 4 * 14);
    const uint8_t* g = group->bytes;
    EXPECT_EQ(Read16(g), 0u);
    EXPECT_EQ(Read16(g + 2), 1u);
    EXPECT_EQ(Read16(g + 4), 4u);
    struct Image {
        int size, colours, bits;
    };
    // The colour count is a single byte, so the 8-bit images, with 256 colours, store 0.
    const Image images[4] = {{16, 16, 4}, {32, 16, 4}, {48, 0, 8}, {32, 0, 8}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Entry 2, for example, starts at 6 + 28 = 34.
        const uint8_t* entry = g + 6 + 14 * i;
        EXPECT_EQ(entry[0], images[i].size);
        EXPECT_EQ(entry[1], images[i].size);
        EXPECT_EQ(entry[2], images[i].colours);
        EXPECT_EQ(Read16(entry + 4), 1u);
        EXPECT_EQ(Read16(entry + 6), static_cast<uint32_t>(images[i].bits));
        // The group holds no pixels; this id leads to the separate icon resource that does.
        const uint16_t id = static_cast<uint16_t>(Read16(entry + 12));
        EXPECT_EQ(id, i + 1);

        const ModuleResource* icon = Find(RESOURCE_TYPE_ICON, id);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->language, 1040);
        EXPECT_EQ(Read32(entry + 8), icon->size);
        const uint8_t* dib = icon->bytes;
        EXPECT_EQ(Read32(dib), 40u);
        EXPECT_EQ(Read32(dib + 4), static_cast<uint32_t>(images[i].size));
        // An icon's bitmap header counts the colour rows and the mask rows together, so a 48-pixel
        // image states a height of 96.
        EXPECT_EQ(Read32(dib + 8), static_cast<uint32_t>(2 * images[i].size));
        EXPECT_EQ(Read16(dib + 14), static_cast<uint32_t>(images[i].bits));

        // A picture, not a blank: several colours in the colour bitmap.
        const std::size_t palette = 4u << images[i].bits;
        // Rows are padded to whole 32-bit words: 16 pixels of 4 bits take 8 bytes, 48 pixels of 8
        // bits take 48.
        const std::size_t rowBytes = ((images[i].size * images[i].bits + 31) / 32) * 4;
        std::set<int> colours;
        // Stops after the colour rows, so the mask that follows them cannot add to the count.
        for (std::size_t b = 0; b < rowBytes * images[i].size; ++b) {
            // Skips the 40-byte header and the palette of four bytes per colour: pixels begin at
            // 104 for 4 bits and at 1064 for 8.
            const uint8_t value = dib[40 + palette + b];
            if (images[i].bits == 8) {
                colours.insert(value);
            } else {
                // A 4-bit image packs two pixels into a byte, and each half is a palette index of
                // its own.
                colours.insert(value >> 4);
                colours.insert(value & 15);
            }
        }
        EXPECT_GE(colours.size(), 4u);
    }
}

TEST(Resources, TheWindowingLayerFindsTheIconAndTheDialog) {
    // Comes before the first load, since the lookups below go through moduleHandle.
    AttachTestModule();
    HICON icon = LoadIconA(moduleHandle, MAKEINTRESOURCEA(EFFECT_ICON_RESOURCE));
    ASSERT_NE(icon, nullptr);
    TAMVERO_ICON_INFO info{};
    ASSERT_TRUE(TamveroGetIconInfo(icon, &info));
    EXPECT_EQ(info.groupId, EFFECT_ICON_RESOURCE);
    // Which of the four images LoadIconA picks is left open; only its membership in the group is
    // required.
    EXPECT_GE(info.imageId, 1);
    EXPECT_LE(info.imageId, 4);

    auto small = static_cast<HICON>(
        LoadImageA(moduleHandle, MAKEINTRESOURCEA(EFFECT_ICON_RESOURCE), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(small, nullptr);
    // The group has a single 16-pixel image, the 4-bit one, so the requested size settles the
    // depth as well.
    ASSERT_TRUE(TamveroGetIconInfo(small, &info));
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.bitCount, 4);
    // An icon loaded without the shared flag belongs to the caller, while the one from LoadIconA
    // is shared and must not be destroyed.
    DestroyIcon(small);
}

TEST(Resources, ManifestAndVersionBlock) {
    const ModuleResource* manifest = Find(RESOURCE_TYPE_MANIFEST, 2);
    ASSERT_NE(manifest, nullptr);
    // The length is passed explicitly, so the manifest needs no terminator.
    const std::string text(reinterpret_cast<const char*>(manifest->bytes), manifest->size);
    EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);

    const ModuleResource* version = Find(RESOURCE_TYPE_VERSION, 1);
    ASSERT_NE(version, nullptr);
    const uint8_t* v = version->bytes;
    EXPECT_EQ(Read16(v), version->size);  // the root covers the whole block
    EXPECT_EQ(Read16(v + 2), 52u);        // the fixed file information
    std::vector<uint8_t> key;
    AppendUtf16(key, "VS_VERSION_INFO");
    // The key follows three 16-bit words. The comparison covers its terminator too: 16 characters
    // of two bytes, 32 in all.
    EXPECT_EQ(std::memcmp(v + 6, key.data(), key.size()), 0);
    EXPECT_EQ(Read32(v + 40), 0xFEEF04BDu);  // 6 + 32 bytes of key, padded to 40
    EXPECT_EQ(version->size % 4, 0u);
}

}  // namespace
