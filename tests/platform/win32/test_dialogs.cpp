// Dialogs from an extended template in a module's resource table, icons from an icon group.
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/win32/drawing_fixture.h"

namespace {

// Builds the bytes of an extended dialog template (DLGTEMPLATEEX) without controls.
class TemplateWriter {
public:
    // The value's own bytes are copied, so the template comes out in the machine's byte order,
    // which on x86 is the little-endian order a resource has.
    void word(WORD v) { append(&v, 2); }
    void dword(DWORD v) { append(&v, 4); }
    // Widens each character to 16 bits and ends with a zero word, so "AB" becomes 41 00 42 00 00
    // 00. The cast through unsigned char keeps a byte above 0x7F from being sign-extended into
    // 0xFFxx.
    void text(const char* s) {
        for (; *s != '\0'; ++s) {
            word(static_cast<WORD>(static_cast<unsigned char>(*s)));
        }
        word(0);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void append(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    std::vector<uint8_t> bytes_;
};

// WS_VISIBLE (0x10000000) is not among these bits, so the created dialog stays hidden until
// ShowWindow. The font bit 0x40 announces the point size, weight, charset and face name that end
// the template; without it a reader would not expect them.
constexpr DWORD kDialogStyle =
    0x86CC0048;  // popup, clip siblings/children, caption, system menu, thick frame, font

// Writes the fields in the fixed order of the format, so no line here can be moved. cx and cy are
// in dialog units, not pixels.
std::vector<uint8_t> effectDialogTemplate(short cx, short cy) {
    TemplateWriter w;
    // Version 1 followed by 0xFFFF marks the extended format. A plain DLGTEMPLATE has its style in
    // these four bytes.
    w.word(1);
    w.word(0xFFFF);
    w.dword(0);  // help id
    w.dword(0);  // extended style
    w.dword(kDialogStyle);
    w.word(0);  // no controls
    // x and y, both 0.
    w.word(0);
    w.word(0);
    w.word(static_cast<WORD>(cx));
    w.word(static_cast<WORD>(cy));
    // Menu and class are variable-length fields, and a single zero word stands for "none" or
    // "default". The title that follows is a full string.
    w.word(0);  // no menu
    w.word(0);  // the dialog class
    w.text("Spectrum estimation tool");
    w.word(8);  // point size
    w.word(0);  // weight
    w.word(0);  // italic 0, charset 0
    w.text("MS Shell Dlg");
    return w.bytes();
}

// An icon image: a DIB with the doubled height, a palette, the XOR pixels and the AND mask.
std::vector<uint8_t> iconImage(int size, int bits) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    header.biHeight = 2 * size;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    // One palette entry per pixel value: 16 entries for 4 bits, 256 for 8 bits.
    const size_t palette = static_cast<size_t>(1) << bits;
    // Rows are padded to 4 bytes. For size 16 at 4 bits the XOR row is (64 + 31) / 32 * 4 = 8
    // bytes and the AND row is (16 + 31) / 32 * 4 = 4 bytes, so the whole image takes 40 + 64 + 12
    // * 16 = 296 bytes.
    const size_t xorStride = ((static_cast<size_t>(size) * bits + 31) / 32) * 4;
    const size_t andStride = ((static_cast<size_t>(size) + 31) / 32) * 4;
    std::vector<uint8_t> bytes(
        sizeof header + palette * 4 + (xorStride + andStride) * static_cast<size_t>(size), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    // Palette entries are stored as blue, green, red, reserved, so entry 1 starts 4 bytes after
    // the header and its red byte is 2 further on. The pixels stay at index 0.
    bytes[sizeof header + 4 + 2] = 0xFF;  // palette entry 1: red
    return bytes;
}

// One image of a group: its width and height in pixels, its colour depth, and the id of the
// RT_ICON resource that holds its bytes.
struct IconSpec {
    int size;
    int bits;
    WORD id;
};

// Lays out a 6-byte directory followed by one 14-byte entry per image, with no padding between
// them. The group holds no pixels, only the ids under which they are found.
std::vector<uint8_t> iconGroup(const std::vector<IconSpec>& images) {
    std::vector<uint8_t> bytes(sizeof(TAMVERO_GRPICONDIR) +
                               images.size() * sizeof(TAMVERO_GRPICONDIRENTRY));
    TAMVERO_GRPICONDIR directory{0, 1, static_cast<WORD>(images.size())};
    std::memcpy(bytes.data(), &directory, sizeof directory);
    for (size_t i = 0; i < images.size(); ++i) {
        TAMVERO_GRPICONDIRENTRY entry{};
        entry.bWidth = static_cast<BYTE>(images[i].size);
        entry.bHeight = static_cast<BYTE>(images[i].size);
        // The field is a single byte and cannot hold 256, so 8-bit images store 0 and leave the
        // depth to wBitCount.
        entry.bColorCount = images[i].bits == 4 ? 16 : 0;
        entry.wPlanes = 1;
        entry.wBitCount = static_cast<WORD>(images[i].bits);
        // Has to equal the size of the RT_ICON resource with this id. Both come from iconImage
        // with the same arguments, so they agree.
        entry.dwBytesInRes = static_cast<DWORD>(iconImage(images[i].size, images[i].bits).size());
        entry.nId = images[i].id;
        std::memcpy(bytes.data() + sizeof directory + i * sizeof entry, &entry, sizeof entry);
    }
    return bytes;
}

// A dialog procedure is a plain function and cannot reach the fixture, so what it records and the
// icon it sets are kept at namespace scope.
std::vector<std::pair<UINT, LPARAM>> dialogMessages;
HICON iconToSet = nullptr;

// Records a message before acting on it. Returning 0 hands the message to the default dialog
// handling; the 1 for WM_INITDIALOG leaves the choice of the focus to the system.
INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    dialogMessages.emplace_back(message, lParam);
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconToSet));
        return 1;
    }
    return 0;
}

// Registers a small resource table under a module handle of its own for each test: one dialog
// (101), one icon group (104) and the group's four images (1 to 4).
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An invented handle that serves as the key of the resource table.
        module_ = reinterpret_cast<HINSTANCE>(0x5150000);
        // The table below holds pointers into dialog_, group_ and images_. They are members, so
        // their bytes are still there when TearDown unregisters the module.
        dialog_ = effectDialogTemplate(450, 300);
        // Two images share the size 32 and differ in depth, so that choosing by size alone is not
        // enough. The order has to match images_, where image id n sits at index n - 1.
        group_ = iconGroup({{16, 4, 1}, {32, 4, 2}, {48, 8, 3}, {32, 8, 4}});
        images_ = {iconImage(16, 4), iconImage(32, 4), iconImage(48, 8), iconImage(32, 8)};
        std::vector<TAMVERO_RESOURCE> table = {
            {RT_DIALOG, MAKEINTRESOURCEA(101), 1033, dialog_.data(),
             static_cast<DWORD>(dialog_.size())},
            {RT_GROUP_ICON, MAKEINTRESOURCEA(104), 1040, group_.data(),
             static_cast<DWORD>(group_.size())},
        };
        for (WORD id = 1; id <= 4; ++id) {
            const auto& image = images_[id - 1u];
            table.push_back({RT_ICON, MAKEINTRESOURCEA(id), 1040, image.data(),
                             static_cast<DWORD>(image.size())});
        }
        ASSERT_TRUE(
            TamveroRegisterResources(module_, table.data(), static_cast<UINT>(table.size())));
        dialogMessages.clear();
    }
    void TearDown() override { EXPECT_TRUE(TamveroUnregisterResources(module_)); }

    // Base units of the dialog font, from the documented rule: average letter width and cell height.
    static SIZE baseUnits() {
        // A negative height asks for the character height instead of the cell height. 8 points at
        // 96 dpi are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11.
        HFONT font =
            CreateFontA(-MulDiv(8, 96, 72), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "MS Shell Dlg");
        // One pixel is enough, because the context is only used for measuring.
        BackBuffer buffer(1, 1);
        HGDIOBJ previous = SelectObject(buffer.dc(), font);
        TEXTMETRICA metrics{};
        GetTextMetricsA(buffer.dc(), &metrics);
        SIZE letters{};
        GetTextExtentPoint32A(buffer.dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                              52, &letters);
        // The font has to leave the context before it is deleted; a GDI object must not be deleted
        // while it is selected.
        SelectObject(buffer.dc(), previous);
        DeleteObject(font);
        // 52 letters are averaged with rounding: an extent of 338 gives 338 / 26 = 13, then (13 +
        // 1) / 2 = 7, where plain division would give 6.
        return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
    }

    HINSTANCE module_ = nullptr;
    std::vector<uint8_t> dialog_;
    std::vector<uint8_t> group_;
    std::vector<std::vector<uint8_t>> images_;
};

TEST_F(DialogTest, IconGroupGivesTheDeepestImageOfTheIconSize) {
    TAMVERO_LIVE_COUNTS before{};
    TamveroGetLiveCounts(&before);
    HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(104));
    ASSERT_NE(icon, nullptr);
    TAMVERO_ICON_INFO info{};
    ASSERT_TRUE(TamveroGetIconInfo(icon, &info));
    // Images 2 and 4 are both 32 x 32; the 8-bit one, id 4, has to win over the 4-bit one.
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.bitCount, 8);
    EXPECT_EQ(info.imageId, 4);
    EXPECT_EQ(info.groupId, 104);
    EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(104)), icon);  // shared
    // Without LR_SHARED the icon belongs to the caller, who has to destroy it.
    HANDLE small = LoadImageA(module_, MAKEINTRESOURCEA(104), IMAGE_ICON, 16, 16, 0);
    ASSERT_NE(small, nullptr);
    ASSERT_TRUE(TamveroGetIconInfo(static_cast<HICON>(small), &info));
    EXPECT_EQ(info.imageId, 1);
    TAMVERO_LIVE_COUNTS during{};
    TamveroGetLiveCounts(&during);
    EXPECT_EQ(during.icons,
              before.icons + 1);  // the shared icon is the module's, the other the caller's
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(small)));
    TAMVERO_LIVE_COUNTS after{};
    TamveroGetLiveCounts(&after);
    EXPECT_EQ(after.icons, before.icons);
    EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(105)), nullptr);
}

TEST_F(DialogTest, DialogFromTemplateIsSizedInDialogUnitsAndInitialisedWithItsParameter) {
    // Has to be set before the dialog is created, because the procedure sends it on during
    // WM_INITDIALOG.
    iconToSet = LoadIconA(module_, MAKEINTRESOURCEA(104));
    // Only the address matters: it is a value that could not turn up by chance.
    int owner = 0;
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(101), nullptr, RecordingDialogProc,
                                     reinterpret_cast<LPARAM>(&owner));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog));
    // WM_INITDIALOG reached the dialog procedure once, with the creation parameter.
    int initialisations = 0;
    for (const auto& [message, lParam] : dialogMessages) {
        if (message == WM_INITDIALOG) {
            ++initialisations;
            EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(&owner));
        }
    }
    EXPECT_EQ(initialisations, 1);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&owner));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0)), iconToSet);
    const SIZE units = baseUnits();
    RECT client{};
    GetClientRect(dialog, &client);
    // A horizontal unit is a quarter of the average letter width and a vertical one an eighth of
    // the cell height. With base units of 6 x 13 the client would be 675 x 488 pixels.
    EXPECT_EQ(client.right, MulDiv(450, units.cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(300, units.cy, 8));
    // Catches a size taken as pixels, without relying on baseUnits.
    EXPECT_GT(client.right, 450);
    RECT mapped{0, 0, 450, 300};
    EXPECT_TRUE(MapDialogRect(dialog, &mapped));
    EXPECT_TRUE(sameRect(mapped, client));
    char title[64] = {};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Spectrum estimation tool");
    // The procedure's 0 leaves WM_PAINT to the default handling, which validates.
    ShowWindow(dialog, SW_SHOW);
    TamveroPumpMessages();
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(dialog, &update, FALSE));
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST_F(DialogTest, IndirectTemplateAndMissingResource) {
    HWND dialog =
        CreateDialogIndirectParamA(module_, reinterpret_cast<LPCDLGTEMPLATEA>(dialog_.data()),
                                   nullptr, RecordingDialogProc, 7);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), 7);
    DestroyWindow(dialog);
    EXPECT_EQ(CreateDialogParamA(module_, MAKEINTRESOURCEA(102), nullptr, RecordingDialogProc, 0),
              nullptr);
    // The 30 bytes end right after the class word: 16 bytes up to the style, 10 for the count and
    // the rectangle, 2 each for menu and class. The title is cut off, so creation has to fail
    // instead of reading on.
    std::vector<uint8_t> truncated(dialog_.begin(), dialog_.begin() + 30);
    TAMVERO_RESOURCE broken{RT_DIALOG, MAKEINTRESOURCEA(103), 1033, truncated.data(),
                            static_cast<DWORD>(truncated.size())};
    ASSERT_TRUE(TamveroRegisterResources(module_, &broken, 1));
    EXPECT_EQ(CreateDialogParamA(module_, MAKEINTRESOURCEA(103), nullptr, RecordingDialogProc, 0),
              nullptr);
}

}  // namespace
