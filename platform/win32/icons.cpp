// Icons and cursors: icon groups from the module's resources (the image closest to the asked size,
// the deepest colour among equals), the system's stock cursor and icon.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win32/internal.h"

using namespace tamvero_win32;

namespace {

// Loads icons out of a module's icon resources and hands out stand-alone objects for the system's
// own icon and cursor ids. LoadIconA and LoadImageA lead to loadGroup, which picks one entry of a
// group and passes its bytes to decodeImage; the result is then registered in the object table and
// returned as a handle. Icons loaded as shared are remembered by module and id until
// releaseSharedIcons drops that module's entries. Both the map of shared icons and the object
// table are touched under gdiMutex, which is not recursive, so code holding it must not call the
// public functions here.
struct SharedIcons {
    std::map<std::pair<HINSTANCE, uintptr_t>, Icon*> byName;
};

SharedIcons& sharedIcons() {
    // Never destroyed: a module's unload at process exit still reaches it after static destructors.
    static SharedIcons* instance = new SharedIcons;
    return *instance;
}

// The caller holds gdiMutex, which also guards the static map. An object is made on the first
// request for an id and reused afterwards, so an icon and a cursor with the same id are the same
// object. Its image surface stays empty; only the info is filled in.
Icon* systemIcon(int id) {
    static std::map<int, Icon*> icons;
    auto& icon = icons[id];
    if (icon == nullptr) {
        auto made = std::make_unique<Icon>();
        made->info = TAMVERO_ICON_INFO{32, 32, 32, 0, static_cast<WORD>(id)};
        made->shared = true;
        made->stock = true;
        made->counted = false;
        // The raw pointer has to be taken before the move, which leaves made empty. The flags
        // above are likewise set first, because registerObject does the counting.
        icon = made.get();
        registerObject(std::move(made));
    }
    return icon;
}

// Assembles the bytes lowest first, whatever the host's byte order and alignment: 0x10 0x20 0x30
// gives 0x302010. At most 4 bytes fit the result.
uint32_t readLittle(const uint8_t* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return value;
}

// Decodes an icon image: a DIB (height doubled, XOR pixels then the AND mask) or a PNG stream, of
// which only the size is read. Transparent pixels keep 0xFF in the high byte.
bool decodeImage(const std::vector<uint8_t>& bytes, Icon& icon) {
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 24 bytes cover the signature (8), the first chunk's length and type (4 + 4), then width
    // and height (4 + 4). Both numbers are big-endian, so 0 0 1 0 reads as 256. icon.image is left
    // empty on this path.
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
        icon.info.width =
            static_cast<int>((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]);
        icon.info.height =
            static_cast<int>((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]);
        icon.info.bitCount = 32;
        return true;
    }
    if (bytes.size() < sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    BITMAPINFOHEADER header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    const int width = header.biWidth;
    const int height = header.biHeight / 2;
    const int bits = header.biBitCount;
    // The limits of 256 keep the offset arithmetic below small. A stored height of 1 halves to 0
    // and is refused, as is a negative one, so the rows that follow are known to run bottom-up.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || width <= 0 || height <= 0 || width > 256 ||
        height > 256 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    // A colour count of 0 stands for the full palette of the depth, for example 16 entries at 4
    // bits. Depths above 8 bits hold colours directly and get no palette here.
    const size_t paletteCount =
        bits <= 8 ? (header.biClrUsed != 0 ? header.biClrUsed : (1u << bits)) : 0;
    const size_t paletteOffset = header.biSize;
    const size_t xorOffset = paletteOffset + paletteCount * 4;
    // Rows are padded to whole 32-bit words. For 32x32 at 4 bits with a 40-byte header and 16
    // colours, the XOR rows take 16 bytes from offset 104, and the mask rows take 4 bytes from
    // offset 104 + 16 * 32 = 616.
    const size_t xorStride =
        ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    const size_t andOffset = xorOffset + xorStride * static_cast<size_t>(height);
    const size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    // Each offset builds on the one before, so this one comparison bounds the palette, the colour
    // rows and the mask rows together; the example above needs 616 + 4 * 32 = 744 bytes. The icon
    // is written only after it passes, so a refused image leaves the icon unchanged.
    if (andOffset + andStride * static_cast<size_t>(height) > bytes.size() || paletteCount > 256) {
        return false;
    }
    icon.info.width = width;
    icon.info.height = height;
    icon.info.bitCount = bits;
    icon.image.resize(width, height, false);
    for (int row = 0; row < height; ++row) {
        // The stored rows start at the bottom while a Surface starts at the top, so with height 32
        // row 0 reads stored row 31. The mask is flipped the same way.
        const uint8_t* xorRow =
            bytes.data() + xorOffset + xorStride * static_cast<size_t>(height - 1 - row);
        const uint8_t* andRow =
            bytes.data() + andOffset + andStride * static_cast<size_t>(height - 1 - row);
        for (int column = 0; column < width; ++column) {
            uint32_t bgr = 0;
            if (bits <= 8) {
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, column 3 has
                // bit offset 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const size_t bitOffset = static_cast<size_t>(column) * static_cast<size_t>(bits);
                const unsigned index =
                    (xorRow[bitOffset / 8] >> (8 - bits - bitOffset % 8)) & ((1u << bits) - 1);
                // A palette may be shorter than the depth allows, so an index past its end becomes
                // black instead of reading pixel data as a colour.
                bgr = index < paletteCount ? readLittle(bytes.data() + paletteOffset + index * 4, 3)
                                           : 0;
            } else {
                // Three bytes are read even at 32 bits, where the fourth is skipped; transparency
                // comes from the mask alone.
                bgr = readLittle(
                    xorRow + static_cast<size_t>(column) * static_cast<size_t>(bits / 8), 3);
            }
            const bool transparent = ((andRow[column / 8] >> (7 - column % 8)) & 1) != 0;
            // The stored order is blue, green, red, whereas a COLORREF keeps red in its lowest
            // byte. RGB leaves the high byte 0, which is what marks an opaque pixel.
            const COLORREF colour = RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
            icon.image.pixels[static_cast<size_t>(row) * static_cast<size_t>(width) +
                              static_cast<size_t>(column)] =
                transparent ? (colour | 0xFF000000u) : colour;
        }
    }
    return true;
}

// Picks an image of an icon group and loads it; desired size 0 takes the first image's own size.
std::unique_ptr<Icon> loadGroup(HINSTANCE instance, LPCSTR name, int width, int height) {
    const std::vector<uint8_t>* group = findResourceBytes(instance, RT_GROUP_ICON, name);
    if (group == nullptr || group->size() < sizeof(TAMVERO_GRPICONDIR)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    TAMVERO_GRPICONDIR directory{};
    std::memcpy(&directory, group->data(), sizeof directory);
    // Entries are limited to those that really fit in the resource, so an idCount larger than the
    // data cannot cause a read past its end.
    const size_t count = std::min<size_t>(
        directory.idCount, (group->size() - sizeof directory) / sizeof(TAMVERO_GRPICONDIRENTRY));
    if (directory.idType != 1 || count == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::vector<TAMVERO_GRPICONDIRENTRY> entries(count);
    std::memcpy(entries.data(), group->data() + sizeof directory,
                count * sizeof(TAMVERO_GRPICONDIRENTRY));
    // A byte cannot hold 256, so the directory writes that side as 0.
    auto sizeOf = [](BYTE value) { return value == 0 ? 256 : static_cast<int>(value); };
    // Without a stated bit count the depth is the smallest one that holds the colour count, so 16
    // colours give 4. A colour count of 0 is taken as 8 bits.
    auto depthOf = [](const TAMVERO_GRPICONDIRENTRY& e) {
        if (e.wBitCount != 0) {
            return static_cast<int>(e.wBitCount);
        }
        int bits = 0;
        while (e.bColorCount != 0 && (1 << bits) < e.bColorCount) {
            ++bits;
        }
        return e.bColorCount == 0 ? 8 : bits;
    };
    if (width == 0) {
        width = sizeOf(entries[0].bWidth);
    }
    if (height == 0) {
        height = sizeOf(entries[0].bHeight);
    }
    const TAMVERO_GRPICONDIRENTRY* best = nullptr;
    int bestDistance = 0;
    for (const auto& entry : entries) {
        // Asked for 32x32, entries of 16x16 and 48x48 both have distance 32, so the deeper one
        // wins; if the depths match too, the earlier entry stays.
        const int distance =
            std::abs(sizeOf(entry.bWidth) - width) + std::abs(sizeOf(entry.bHeight) - height);
        if (best == nullptr || distance < bestDistance ||
            (distance == bestDistance && depthOf(entry) > depthOf(*best))) {
            best = &entry;
            bestDistance = distance;
        }
    }
    const std::vector<uint8_t>* image =
        findResourceBytes(instance, RT_ICON, MAKEINTRESOURCEA(best->nId));
    auto icon = std::make_unique<Icon>();
    icon->module = instance;
    // A group named by a string has no number to report, so its groupId is 0.
    icon->info.groupId =
        IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) : 0;
    icon->info.imageId = best->nId;
    if (image == nullptr || !decodeImage(*image, *icon)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return icon;
}

bool isSystemId(LPCSTR name) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    return IS_INTRESOURCE(name) && id >= 32512 && id <= 32650;
}

HICON loadShared(HINSTANCE instance, LPCSTR name, int width, int height) {
    if (!IS_INTRESOURCE(name)) {
        return nullptr;  // shared icons are looked up by id
    }
    // The size is not part of the key: once an id is loaded, later requests get that same icon
    // even if they ask for another size.
    const auto key = std::make_pair(instance, reinterpret_cast<uintptr_t>(name));
    {
        std::lock_guard<std::mutex> lock(gdiMutex());
        auto it = sharedIcons().byName.find(key);
        if (it != sharedIcons().byName.end()) {
            return reinterpret_cast<HICON>(it->second);
        }
    }
    auto icon = loadGroup(instance, name, width, height);
    if (!icon) {
        return nullptr;
    }
    // Shared icons belong to the module's resources, not to a caller: they are not counted.
    icon->shared = true;
    icon->counted = false;
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* raw = static_cast<Icon*>(registerObject(std::move(icon)));
    sharedIcons().byName[key] = raw;
    return reinterpret_cast<HICON>(raw);
}

}  // namespace

namespace tamvero_win32 {
// Takes gdiMutex itself, so the caller must not hold it. Handles to this module's shared icons are
// dead afterwards.
void releaseSharedIcons(HINSTANCE module) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto& icons = sharedIcons().byName;
    for (auto it = icons.begin(); it != icons.end();) {
        if (it->first.first == module) {
            destroyObject(it->second);
            // erase returns the next position; advancing the erased iterator would be invalid.
            it = icons.erase(it);
        } else {
            ++it;
        }
    }
}
}  // namespace tamvero_win32

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) {
        return nullptr;
    }
    if (instance == nullptr && isSystemId(name)) {
        std::lock_guard<std::mutex> lock(gdiMutex());
        return reinterpret_cast<HICON>(
            systemIcon(static_cast<int>(reinterpret_cast<uintptr_t>(name))));
    }
    // Called without gdiMutex, because loadShared locks it itself.
    return loadShared(instance, name, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && isSystemId(name)) {
        std::lock_guard<std::mutex> lock(gdiMutex());
        return reinterpret_cast<HCURSOR>(
            systemIcon(static_cast<int>(reinterpret_cast<uintptr_t>(name))));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height,
                         UINT flags) {
    if (name == nullptr || (type != IMAGE_ICON && type != IMAGE_CURSOR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (type == IMAGE_CURSOR) {
        return LoadCursorA(instance, name);
    }
    if (instance == nullptr && isSystemId(name)) {
        return LoadIconA(nullptr, name);
    }
    // The default size fills in only a side given as 0, so 0x16 keeps its height of 16. Without
    // the flag a 0 reaches loadGroup, which uses the first entry's size.
    if ((flags & LR_DEFAULTSIZE) != 0) {
        width = width == 0 ? GetSystemMetrics(SM_CXICON) : width;
        height = height == 0 ? GetSystemMetrics(SM_CYICON) : height;
    }
    if ((flags & LR_SHARED) != 0) {
        return loadShared(instance, name, width, height);
    }
    auto icon = loadGroup(instance, name, width, height);
    if (!icon) {
        return nullptr;
    }
    // This icon belongs to the caller, is counted, and lives until DestroyIcon.
    std::lock_guard<std::mutex> lock(gdiMutex());
    return registerObject(std::move(icon));
}

BOOL WINAPI DestroyIcon(HICON handle) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* icon = findObjectOf<Icon>(handle, ObjectKind::Icon);
    if (icon == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Other callers may hold the same shared handle, so it is left alive and the call still
    // reports success.
    if (!icon->shared) {
        destroyObject(icon);
    }
    return TRUE;
}

BOOL TamveroGetIconInfo(HICON handle, TAMVERO_ICON_INFO* info) {
    std::lock_guard<std::mutex> lock(gdiMutex());
    auto* icon = findObjectOf<Icon>(handle, ObjectKind::Icon);
    if (icon == nullptr || info == nullptr) {
        return FALSE;
    }
    *info = icon->info;
    return TRUE;
}
