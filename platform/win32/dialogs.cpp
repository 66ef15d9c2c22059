// Modeless dialogs from templates (the standard DLGTEMPLATE and the extended DLGTEMPLATEEX): the
// size in dialog units converted with the dialog font's base units, the dialog procedure called
// through the dialog class's window procedure, WM_INITDIALOG with the creation parameter.
#include <algorithm>
#include <cstring>

#include "platform/win32/internal.h"

using namespace tamvero_win32;

namespace {

// Window extra bytes of the dialog class: message result, dialog procedure, user value, then the
// dialog's font and its base units (x in the low word, y in the high word).
constexpr int kFontSlot = 3 * static_cast<int>(sizeof(LONG_PTR));
// The last slot in use, so a window class named by a template must reserve at least five LONG_PTRs
// of extra bytes: 40 where a LONG_PTR has 8.
constexpr int kBaseUnitsSlot = 4 * static_cast<int>(sizeof(LONG_PTR));
// The size given to the parser for a template that arrives as a bare pointer, 1,048,576 bytes. It
// is a ceiling on reading, not the template's length.
constexpr size_t kIndirectTemplateLimit = 1u << 20;

// Reads the WORD-aligned fields of a template, failing on any read past its end.
struct TemplateReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool ok = true;

    // Failure is sticky: once one read does not fit, ok stays false, and later reads return zero
    // without advancing. That lets parseTemplate read field after field and test ok at the end.
    bool has(size_t count) {
        ok = ok && position + count <= size;
        return ok;
    }
    WORD word() {
        WORD value = 0;
        if (has(2)) {
            std::memcpy(&value, data + position, 2);
            position += 2;
        }
        return value;
    }
    DWORD dword() {
        DWORD value = 0;
        if (has(4)) {
            std::memcpy(&value, data + position, 4);
            position += 4;
        }
        return value;
    }
    BYTE byte() {
        BYTE value = 0;
        if (has(1)) {
            value = data[position++];
        }
        return value;
    }
    // Rounds up relative to the start of the template, not to a memory address: with boundary 4,
    // position 18 becomes 20 and 20 stays 20.
    void alignTo(size_t boundary) { position = (position + boundary - 1) / boundary * boundary; }
    // Consumes WORDs through the terminating zero, which is not part of the result. A string cut
    // off by the end of the data returns what was read, with ok already false.
    std::string text() {
        std::vector<WCHAR> characters;
        for (;;) {
            const WORD c = word();
            if (!ok || c == 0) {
                break;
            }
            characters.push_back(c);
        }
        return utf16ToUtf8(characters.data(), characters.size());
    }
    // A menu, class or title field: none, an ordinal, or a string.
    struct NameOrOrdinal {
        bool present = false;
        bool ordinal = false;
        WORD id = 0;
        std::string text;
    };
    NameOrOrdinal nameOrOrdinal() {
        NameOrOrdinal field;
        if (!has(2)) {
            return field;
        }
        WORD first = 0;
        // Only a look ahead, without moving position: if the word is neither 0 nor 0xFFFF it is
        // the first character of a string, and text() must read it again. 0xFFFF announces an
        // ordinal in the next WORD.
        std::memcpy(&first, data + position, 2);
        if (first == 0) {
            position += 2;
        } else if (first == 0xFFFF) {
            position += 2;
            field.present = true;
            field.ordinal = true;
            field.id = word();
        } else {
            field.present = true;
            field.text = text();
        }
        return field;
    }
};

// One control as the template describes it. Position and size are in dialog units until
// createDialog converts them; the title stays empty when the template gives an ordinal there.
struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateReader::NameOrOrdinal windowClass;
    std::string title;
};

// Both template forms end up in this one shape. A standard template stores only the point size and
// face of its font, so weight, italic and charset keep the defaults given here.
struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateReader::NameOrOrdinal windowClass;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE charset = DEFAULT_CHARSET;
    std::string face;
    std::vector<DialogItem> items;
};

// Fills out from either form, field by field in the stored order, so the reads cannot be
// rearranged. On false, out may be partly filled and must not be used.
bool parseTemplate(const uint8_t* data, size_t size, DialogTemplate& out) {
    TemplateReader r{data, size};
    const WORD version = r.word();
    const WORD signature = r.word();
    WORD count = 0;
    // The two words were only a probe. A standard template starts with its style, so reading
    // begins again at 0. The extended form is recognised by 1 followed by 0xFFFF, which as a style
    // would be 0xFFFF0001.
    r.position = 0;
    out.extended = version == 1 && signature == 0xFFFF;
    if (out.extended) {
        r.word();
        r.word();
        r.dword();  // help id
        out.exStyle = r.dword();
        out.style = r.dword();
    } else {
        out.style = r.dword();
        out.exStyle = r.dword();
    }
    count = r.word();
    // Coordinates are signed: the cast turns a stored 0xFFF6 into -10.
    out.x = static_cast<short>(r.word());
    out.y = static_cast<short>(r.word());
    out.cx = static_cast<short>(r.word());
    out.cy = static_cast<short>(r.word());
    r.nameOrOrdinal();  // menu: dialogs here have none
    out.windowClass = r.nameOrOrdinal();
    out.title = r.text();
    if ((out.style & DS_SETFONT) != 0) {
        out.hasFont = true;
        out.pointSize = r.word();
        if (out.extended) {
            out.weight = r.word();
            out.italic = r.byte();
            out.charset = r.byte();
        }
        out.face = r.text();
    }
    for (WORD i = 0; i < count && r.ok; ++i) {
        // Each item starts on a 4-byte boundary, while the strings and extra bytes before it can
        // end elsewhere.
        r.alignTo(4);
        DialogItem item;
        if (out.extended) {
            r.dword();  // help id
            item.exStyle = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.exStyle = r.dword();
        }
        item.x = static_cast<short>(r.word());
        item.y = static_cast<short>(r.word());
        item.cx = static_cast<short>(r.word());
        item.cy = static_cast<short>(r.word());
        // The id is a DWORD in an extended template and a WORD in a standard one; reading the
        // wrong width would shift every field after it.
        item.id = out.extended ? r.dword() : r.word();
        item.windowClass = r.nameOrOrdinal();
        const auto title = r.nameOrOrdinal();
        item.title = title.text;
        const WORD extraBytes = r.word();
        // The item's creation data is skipped, not kept; createDialog passes a null creation
        // parameter to the controls.
        r.position += extraBytes;
        out.items.push_back(item);
    }
    return r.ok;
}

// Base units of a dialog font: the average width of the 52 letters and the cell height.
SIZE baseUnitsOf(HFONT font) {
    if (font == nullptr) {
        const LONG units = GetDialogBaseUnits();
        return SIZE{LOWORD(units), HIWORD(units)};
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32A(dc, letters, 52, &extent);
    SelectObject(dc, previous);
    DeleteDC(dc);
    // Averages over the 52 letters with rounding, using integers only: a width of 390 gives 390 /
    // 26 = 15, then 16 / 2 = 8, for a true average of 7.5.
    return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

// Parses the template, creates the hidden dialog window, stores its procedure, font and base
// units, creates the controls, sends WM_INITDIALOG and only then shows the window. Returns null if
// parsing or window creation fails, or if the dialog is gone after WM_INITDIALOG.
HWND createDialog(HINSTANCE instance, const uint8_t* data, size_t size, HWND parent,
                  DLGPROC procedure, LPARAM initParam) {
    DialogTemplate t;
    if (data == nullptr || !parseTemplate(data, size, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HFONT font = nullptr;
    if (t.hasFont) {
        // Points become pixels at a fixed 96 per inch, so 8 points give 11. The negative height
        // asks for character height rather than cell height.
        font = CreateFontA(-MulDiv(t.pointSize, 96, 72), 0, 0, 0, t.weight, t.italic, 0, 0,
                           t.charset, 0, 0, 0, 0, t.face.c_str());
    }
    const SIZE units = baseUnitsOf(font);
    // A dialog unit is a quarter of the horizontal base unit and an eighth of the vertical one.
    // With base units 8 and 16, a 100 by 50 client area becomes 200 by 100 pixels, and the frame
    // is then added around it.
    RECT frame{0, 0, MulDiv(t.cx, units.cx, 4), MulDiv(t.cy, units.cy, 8)};
    // WS_VISIBLE is held back so that the window does not appear before its controls exist and
    // WM_INITDIALOG has run; t.style keeps the bit for the end.
    const DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    AdjustWindowRectEx(&frame, style, FALSE, t.exStyle);
    int x = MulDiv(t.x, units.cx, 4);
    int y = MulDiv(t.y, units.cy, 8);
    if ((t.style & DS_CENTER) != 0) {
        x = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
    } else if (parent != nullptr && (t.style & (DS_ABSALIGN | WS_CHILD)) == 0) {
        RECT owner{};
        if (GetWindowRect(parent, &owner)) {
            x += owner.left;
            y += owner.top;
        }
    }
    // May point into t.windowClass.text, so t must live until the window has been created.
    LPCSTR className = dialogClassName;
    if (t.windowClass.present) {
        className =
            t.windowClass.ordinal ? MAKEINTATOM(t.windowClass.id) : t.windowClass.text.c_str();
    }
    HWND dialog = CreateWindowExA(t.exStyle, className, t.title.c_str(), style, x, y,
                                  frame.right - frame.left, frame.bottom - frame.top, parent,
                                  nullptr, instance, nullptr);
    // No window has taken over the font yet, so it is deleted here. Once it is in kFontSlot, the
    // WM_NCDESTROY handling in dialogProcedure deletes it.
    if (dialog == nullptr) {
        if (font != nullptr) {
            DeleteObject(font);
        }
        return nullptr;
    }
    // The dialog procedure takes over from here: creation messages went to the default handling.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    SetWindowLongPtrA(dialog, kFontSlot, reinterpret_cast<LONG_PTR>(font));
    // Stored before any control is created or WM_INITDIALOG is sent, so that MapDialogRect already
    // works inside the dialog procedure.
    SetWindowLongPtrA(dialog, kBaseUnitsSlot, MAKELONG(units.cx, units.cy));
    if (font != nullptr) {
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND firstControl = nullptr;
    for (const DialogItem& item : t.items) {
        // Controls of the platform's predefined classes (ordinals) have no implementation here.
        if (!item.windowClass.present || item.windowClass.ordinal) {
            continue;
        }
        HWND control = CreateWindowExA(
            item.exStyle, item.windowClass.text.c_str(), item.title.c_str(), item.style | WS_CHILD,
            MulDiv(item.x, units.cx, 4), MulDiv(item.y, units.cy, 8), MulDiv(item.cx, units.cx, 4),
            MulDiv(item.cy, units.cy, 8), dialog,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, nullptr);
        if (control != nullptr && font != nullptr) {
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        // Stays null until a control is really created, so skipped or failed items are passed
        // over. WM_INITDIALOG receives this handle as its wParam.
        if (firstControl == nullptr) {
            firstControl = control;
        }
    }
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), initParam);
    // The dialog procedure may have destroyed the dialog while handling WM_INITDIALOG; the handle
    // must then be neither shown nor returned.
    if (!IsWindow(dialog)) {
        return nullptr;
    }
    if ((t.style & WS_VISIBLE) != 0) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

}  // namespace

namespace tamvero_win32 {

// The window procedure of the dialog class: the dialog procedure first; its 0 means the default
// handling.
LRESULT CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while CreateWindowExA is still running, since createDialog stores the procedure
    // afterwards; messages in that time go straight to the switch.
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (procedure != nullptr) {
        const INT_PTR handled = procedure(dialog, message, wParam, lParam);
        // Nonzero means only that the message was handled. The actual result is what the procedure
        // left in DWLP_MSGRESULT, except for WM_INITDIALOG, whose return value is itself the
        // answer.
        if (handled != 0) {
            if (message == WM_INITDIALOG) {
                return handled;
            }
            return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
    }
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(dialog, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client,
                 reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_3DFACE + 1)));
        return 1;
    }
    case WM_CLOSE:
        // A modeless dialog closes through its own procedure's answer to IDCANCEL.
        if (procedure != nullptr) {
            // Closing is only a request: the window stays until the procedure answers IDCANCEL by
            // destroying it.
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return 0;
    case WM_GETFONT: return GetWindowLongPtrA(dialog, kFontSlot);
    case WM_NCDESTROY: {
        // Swapping in 0 returns the old handle and empties the slot in one step, so the font is
        // deleted once and WM_GETFONT cannot hand out a dead handle.
        auto font = reinterpret_cast<HFONT>(SetWindowLongPtrA(dialog, kFontSlot, 0));
        if (font != nullptr) {
            DeleteObject(font);
        }
        return 0;
    }
    default: return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

// Converts exactly length units, so a zero unit inside the range is converted rather than ending
// the text. The test of i + 1 < length keeps the look ahead for a surrogate pair inside the input.
std::string utf16ToUtf8(const WCHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half of a pair carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written below as F0 9F 98 80. The extra step of i consumes the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace tamvero_win32

// Runs the dialog procedure again before any default handling, so a dialog procedure must not call
// it for the message it is handling, or it would re-enter itself.
LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return dialogProcedure(dialog, message, wParam, lParam);
}

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC procedure, LPARAM initParam) {
    const std::vector<uint8_t>* bytes = findResourceBytes(instance, RT_DIALOG, templateName);
    if (bytes == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A copy: the template must stay readable even if the module's table changes meanwhile.
    const std::vector<uint8_t> copy = *bytes;
    return createDialog(instance, copy.data(), copy.size(), parent, procedure, initParam);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate,
                                       HWND parent, DLGPROC procedure, LPARAM initParam) {
    // The caller's template has no stated size; the parser stops at its fields' end.
    return createDialog(instance, reinterpret_cast<const uint8_t*>(dialogTemplate),
                        kIndirectTemplateLimit, parent, procedure, initParam);
}

BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
    if (rect == nullptr || !IsWindow(dialog)) {
        return FALSE;
    }
    // The packed pair that createDialog stored, x in the low word. A window without stored units
    // reads as 0 and is refused below, leaving rect untouched.
    const auto units = static_cast<DWORD>(GetWindowLongPtrA(dialog, kBaseUnitsSlot));
    const int x = LOWORD(units);
    const int y = HIWORD(units);
    if (x == 0 || y == 0) {
        return FALSE;
    }
    // With base units 8 and 16, left 4, top 8, right 40 and bottom 16 become 8, 16, 80 and 32.
    // These are the same divisors createDialog uses, so mapped rectangles line up with the
    // controls.
    rect->left = MulDiv(rect->left, x, 4);
    rect->right = MulDiv(rect->right, x, 4);
    rect->top = MulDiv(rect->top, y, 8);
    rect->bottom = MulDiv(rect->bottom, y, 8);
    return TRUE;
}

// Fixed units, 8 across and 16 down, which baseUnitsOf also uses for a dialog without a font of
// its own.
LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }
