#pragma once

// The boundary between the effect library and the Tamvero host: the records that cross it, the
// effect base part with its 26-slot table, the host callback and its codes, and the two exported
// entries. Everything here is a fixed interface format. In the 32-bit build the sizes and offsets
// are exactly the host's (asserted below) and every slot, the callback and the exports use the
// Windows API convention (stdcall: the callee removes its arguments, the effect pointer included).
// In the native 64-bit build the pointer fields widen and nothing else changes.
//
// Thread tags, on every slot and every callback code:
//   [ui-thread]          the host thread that called LoadEffect; it owns the effect's dialog and
//                        chart window and runs their message loop; the destructor runs here.
//   [processing-thread]  the host's real-time thread; it calls Process only.
//   [property-thread]    the host thread for property declaration, get and set, Start, Stop and the
//                        stream-format changes; it never overlaps Process for Start, Stop, the
//                        format changes and anything between HOST_BEGIN_CHANGE and HOST_END_CHANGE.
//   [any-thread]         may be called from any of them.

#include <cstddef>
#include <cstdint>

#include "platform/win32/windows.h"

#ifndef WINAPI
#if defined(__i386__)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
#endif

// ---- Property records ----

enum PropertyType : int32_t {
    PROPERTY_INT = 4,     // 32-bit signed int
    PROPERTY_DOUBLE = 7,  // 64-bit IEEE double
    PROPERTY_TEXT = 8,    // read-only text
    PROPERTY_BOOL = 9,    // one byte, shown with two labels
};

enum AttributeKind : int32_t {
    ATTRIBUTE_LIMITS = 1,
    ATTRIBUTE_CHOICES = 2,
    ATTRIBUTE_BOOL_LABELS = 4,
};

inline constexpr std::size_t PROPERTY_NAME_SIZE = 280;

// One property as the host shows it. The effect zeroes the whole record before filling it.
struct PropertyRecord {
    char name[PROPERTY_NAME_SIZE];  // NUL-terminated label, zero-padded; empty for group titles
    uint8_t enabled;                // 1 editable, 0 greyed out
    uint8_t reserved281[3];         // 0
    int32_t type;                   // PropertyType
    int32_t valueSize;              // 4 int, 8 double, 1 bool, 1024 or 512 text
    int32_t index;                  // the index GetProperty and SetProperty use
    const void* attribute;          // LimitsBlock, ChoiceList or BoolLabels, or null
};

// Bounds of a numeric property (also of an int property: the bounds are doubles).
struct LimitsBlock {
    int32_t kind;          // ATTRIBUTE_LIMITS
    int32_t size;          // 32
    uint8_t flag;          // 1
    uint8_t reserved9[7];  // 0
    double upper;          // the upper limit comes first
    double lower;
};

// One named value of a choice list.
struct ChoiceItem {
    char label
        [PROPERTY_NAME_SIZE];  // NUL-terminated; the bytes after the terminator are not cleared
    const int32_t* value;      // points into the effect object, valid while the effect exists
    uint32_t reserved284;      // not written
};

// A list of named values for an int property.
struct ChoiceList {
    int32_t kind;             // ATTRIBUTE_CHOICES
    int32_t size;             // 16
    int32_t count;            // number of items
    const ChoiceItem* items;  // count items
};

// The two labels of a bool property; zeroed before it is filled.
struct BoolLabels {
    int32_t kind;                         // ATTRIBUTE_BOOL_LABELS
    int32_t size;                         // 572
    char trueLabel[PROPERTY_NAME_SIZE];   // label of the value 1
    char falseLabel[PROPERTY_NAME_SIZE];  // label of the value 0
    int32_t reserved568;                  // 0
};

// The stream format of a pin, owned by the host. The effect writes only formatCode, formatFlag and
// the two value counts, and leaves every other byte as the host has it.
struct PinFormat {
    int32_t hostField0;           // never written
    int32_t formatCode;           // 2
    uint8_t formatFlag;           // 1
    uint8_t hostField9[3];        // never written
    int32_t valuesPerBlock;       // values per block
    int32_t valuesPerBlockAgain;  // the same number again
    uint8_t hostField20[40];      // never written
};

// The host's defaults record filled by ZQVELTDefProps: at least five ints.
struct DefaultProps {
    int32_t word0;   // 1
    int32_t word4;   // 0
    int32_t word8;   // left as the host set it
    int32_t word12;  // 7
    int32_t word16;  // 1
};

// ---- Host callback ----

struct ZQEffect;

// The host's one callback: effect, code, p1, p2 (an int or a pointer to a record on the caller's
// stack, valid only during the call). Returns an int that the effect uses only where a code says.
using HostCallback = int32_t(WINAPI*)(ZQEffect* effect, int32_t code, int32_t p1, intptr_t p2);

enum HostCode : int32_t {
    // [any-thread] ForwardToHost2(a, b): p1 a, p2 b; the result goes back to the slot's caller.
    HOST_FORWARD_2 = 2,
    // [any-thread] ForwardToHost3(a, b): p1 a, p2 b; the result goes back to the slot's caller.
    HOST_FORWARD_3 = 3,
    // [property-thread] p1 0, p2 PinFormat*: the host takes pin 0's new format. Result ignored.
    HOST_SET_PIN_FORMAT = 7,
    // [property-thread] p1 0, p2 PinFormat* (60 zero bytes): the host fills in pin 0's current
    // format. Result ignored.
    HOST_GET_PIN_FORMAT = 9,
    // [ui-thread, property-thread] p1 0: result the samples per block; p1 1: result the sample
    // rate in Hz; p2 1.
    HOST_GET_STREAM_INFO = 11,
    // [ui-thread] p1 1, p2 0: result 2 for 32-bit samples, anything else 16-bit.
    HOST_GET_SAMPLE_FORMAT = 17,
    // [property-thread] p1 1 or 0, p2 PropertyRecord* (record, attribute block and choice items on
    // the effect's stack): the host records one property. Result ignored.
    HOST_DECLARE_PROPERTY = 27,
    // [ui-thread, property-thread] p1 the property index, p2 0: its value or text changed; the host
    // reads it through GetProperty. Result ignored.
    HOST_PROPERTY_CHANGED = 29,
    // [property-thread] p1 2, p2 PropertyRecord* (zeroed but enabled and index): the host shows the
    // property editable (1) or greyed out (0). Result ignored.
    HOST_SET_PROPERTY_STATE = 30,
    // [any-thread] ForwardToHost129: p1 0, p2 0; the result goes back to the slot's caller.
    HOST_FORWARD_129 = 129,
    // [any-thread] ForwardToHost130: p1 0, p2 0; the result goes back to the slot's caller.
    HOST_FORWARD_130 = 130,
    // [ui-thread, property-thread] p1 0, p2 0: a reconfiguration begins; the host keeps Process
    // out until the matching HOST_END_CHANGE. Brackets nest. Result ignored.
    HOST_BEGIN_CHANGE = 131,
    // [ui-thread, property-thread] p1 0, p2 0: the reconfiguration is complete. Result ignored.
    HOST_END_CHANGE = 132,
};

// ---- The effect base part and its table ----

// One 4-byte argument of a slot that the effect does not read.
using HostWord = int32_t;

// The 26 operations of the host SDK's effect base class, in the order the host calls them.
struct ZQEffectTable {
    // 0 [ui-thread] Tears the effect down; bit 0 of flags set also frees its memory. Returns self.
    ZQEffect*(WINAPI* destroy)(ZQEffect* self, int32_t flags);
    // 1 [any-thread] Copies the effect's short name (12 bytes with the terminator).
    void(WINAPI* getEffectName)(ZQEffect* self, char* name);
    // 2 [property-thread] Starts the effect: spectrum restarts from zero, the chart runs.
    void(WINAPI* start)(ZQEffect* self);
    // 3 [processing-thread] One input block: inputs[0][0] is the block of samples. Returns 1.
    int32_t(WINAPI* process)(ZQEffect* self, const double* const* const* inputs, HostWord,
                             HostWord);
    // 4 [property-thread] Stops the effect.
    void(WINAPI* stop)(ZQEffect* self);
    // 5 [any-thread] Names pin (first, second) into name; returns true.
    bool(WINAPI* getPinName)(ZQEffect* self, int32_t first, int32_t second, char* name);
    // 6 [any-thread] The callback's result for HOST_FORWARD_129 with p1 0, p2 0.
    int32_t(WINAPI* forwardToHost129)(ZQEffect* self);
    // 7 [any-thread] The callback's result for HOST_FORWARD_130 with p1 0, p2 0.
    int32_t(WINAPI* forwardToHost130)(ZQEffect* self);
    // 8 [any-thread] The callback's result for HOST_FORWARD_2 with p1 a, p2 b.
    int32_t(WINAPI* forwardToHost2)(ZQEffect* self, int32_t a, int32_t b);
    // 9 [any-thread] The callback's result for HOST_FORWARD_3 with p1 a, p2 b.
    int32_t(WINAPI* forwardToHost3)(ZQEffect* self, int32_t a, int32_t b);
    // 10 [property-thread] Sets property index from *value (clamped, announced, maybe bracketed).
    void(WINAPI* setProperty)(ZQEffect* self, int32_t index, const void* value, HostWord);
    // 11 [property-thread] Writes property index into the host's buffer. Returns 0.
    int32_t(WINAPI* getProperty)(ZQEffect* self, int32_t index, void* value);
    // 12 [property-thread] Fills pin's format; 0, or -1 for a pin other than 0.
    int32_t(WINAPI* getPinFormat)(ZQEffect* self, HostWord, int32_t pin, PinFormat* format);
    // 13 [any-thread] The effect's dialog window.
    HWND(WINAPI* getWindow)(ZQEffect* self);
    // 14-18 [any-thread] Not used by this effect; the defaults answer.
    int32_t(WINAPI* reserved14)(ZQEffect* self, HostWord);
    int32_t(WINAPI* reserved15)(ZQEffect* self, HostWord, HostWord, HostWord, HostWord, HostWord,
                                HostWord, HostWord);
    int32_t(WINAPI* reserved16)(ZQEffect* self, HostWord, HostWord);
    void(WINAPI* reserved17)(ZQEffect* self);
    void(WINAPI* reserved18)(ZQEffect* self);
    // 19 [property-thread] The host's sample rate changed.
    void(WINAPI* setSampleRate)(ZQEffect* self, int32_t rate, HostWord);
    // 20 [property-thread] The host's block length changed.
    void(WINAPI* setBlockLength)(ZQEffect* self, int32_t length, HostWord);
    // 21-24 [any-thread] Not used by this effect; the defaults answer.
    void(WINAPI* reserved21)(ZQEffect* self, HostWord, HostWord, HostWord);
    int32_t(WINAPI* reserved22)(ZQEffect* self, HostWord, HostWord, HostWord);
    int32_t(WINAPI* reserved23)(ZQEffect* self, HostWord, HostWord, HostWord, HostWord, HostWord,
                                HostWord, HostWord, HostWord, HostWord, HostWord, HostWord);
    int32_t(WINAPI* reserved24)(ZQEffect* self, HostWord, HostWord, HostWord, HostWord);
    // 25 [property-thread] Declares the properties, one HOST_DECLARE_PROPERTY each.
    void(WINAPI* declareProperties)(ZQEffect* self);
};

inline constexpr int ZQ_EFFECT_SLOT_COUNT = 26;

// The effect object as the host sees it: the table pointer, then the base part. The effect class
// derives from this as its first base, so the table pointer is at the object's address.
struct ZQEffect {
    const ZQEffectTable* table;  // the effect class's table
    HostCallback callback;       // first argument of LoadEffect
    uint8_t reserved8[12];       // never written
    uint8_t byte20;              // 0
    uint8_t reserved21[3];       // never written
    int32_t hostValue;           // second argument of LoadEffect; opaque
    int32_t int28;               // 0
    int32_t int32;               // 0
    HWND parentWindow;           // third argument of LoadEffect; owner of the dialog
    int32_t int40;               // 2

    // The base part: the default table, the three LoadEffect arguments and the fixed fields.
    // The reserved bytes keep whatever the allocation held.
    ZQEffect(HostCallback hostCallback, int32_t value, HWND parent);
    // The base part's destructor body: the table pointer goes back to the default table.
    ~ZQEffect();
    ZQEffect(const ZQEffect&) = delete;
    ZQEffect& operator=(const ZQEffect&) = delete;
};

// The base class's table: every slot's default body (the forwarding slots call the host).
extern const ZQEffectTable ZQ_EFFECT_DEFAULT_TABLE;

// ---- Exported entries ----

// Ordinal 1 [ui-thread] Creates one effect; an allocation or construction failure passes the
// exception on (the object's memory freed), never a null result.
using LoadEffectFunction = ZQEffect*(WINAPI*)(HostCallback callback, int32_t hostValue,
                                              HWND parentWindow);
// Ordinal 2 [any-thread] Copies the name (12 bytes), stores the type code, fills propsOut when it
// is not null.
using ZQVELTDefPropsFunction = void(WINAPI*)(char* nameOut, int32_t* typeOut,
                                             DefaultProps* propsOut);

inline constexpr const char* LOAD_EFFECT_EXPORT = "LoadEffect";
inline constexpr const char* DEF_PROPS_EXPORT = "ZQVELTDefProps";

// ---- Layout checks ----

static_assert(sizeof(ZQEffectTable) == ZQ_EFFECT_SLOT_COUNT * sizeof(void*));
static_assert(sizeof(LimitsBlock) == 32);
static_assert(offsetof(LimitsBlock, flag) == 8 && offsetof(LimitsBlock, upper) == 16 &&
              offsetof(LimitsBlock, lower) == 24);
static_assert(sizeof(BoolLabels) == 572);
static_assert(offsetof(BoolLabels, trueLabel) == 8 && offsetof(BoolLabels, falseLabel) == 288 &&
              offsetof(BoolLabels, reserved568) == 568);
static_assert(sizeof(PinFormat) == 60);
static_assert(offsetof(PinFormat, formatCode) == 4 && offsetof(PinFormat, formatFlag) == 8 &&
              offsetof(PinFormat, valuesPerBlock) == 12 &&
              offsetof(PinFormat, valuesPerBlockAgain) == 16 &&
              offsetof(PinFormat, hostField20) == 20);
static_assert(sizeof(DefaultProps) == 20 && offsetof(DefaultProps, word16) == 16);
static_assert(offsetof(PropertyRecord, enabled) == 280 && offsetof(PropertyRecord, type) == 284 &&
              offsetof(PropertyRecord, valueSize) == 288 &&
              offsetof(PropertyRecord, index) == 292 && offsetof(PropertyRecord, attribute) == 296);
static_assert(offsetof(ChoiceItem, value) == 280);
static_assert(offsetof(ChoiceList, count) == 8);

#if defined(__i386__)
static_assert(sizeof(PropertyRecord) == 300);
static_assert(sizeof(ChoiceItem) == 288 && offsetof(ChoiceItem, reserved284) == 284);
static_assert(sizeof(ChoiceList) == 16 && offsetof(ChoiceList, items) == 12);
static_assert(sizeof(ZQEffect) == 44);
static_assert(offsetof(ZQEffect, callback) == 4 && offsetof(ZQEffect, reserved8) == 8 &&
              offsetof(ZQEffect, byte20) == 20 && offsetof(ZQEffect, reserved21) == 21 &&
              offsetof(ZQEffect, hostValue) == 24 && offsetof(ZQEffect, int28) == 28 &&
              offsetof(ZQEffect, int32) == 32 && offsetof(ZQEffect, parentWindow) == 36 &&
              offsetof(ZQEffect, int40) == 40);
#endif
