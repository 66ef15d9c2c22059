/*
 * Gives an effect a complete function table before any slot is overridden: the bodies do nothing,
 * return a fixed value, reset the object, or pass a request on through the stored host callback.
 * The constructor installs the default table together with that callback, so the four forwarding
 * slots depend on it having run. The destroy slot and the destructor both put the default table
 * back, so a slot called later during teardown lands in these bodies.
 */
#include <new>

#include "host/effect_interface.h"

// The base class's default slot bodies. Apart from the four forwarding slots none reads its
// arguments, but each takes exactly the host's argument words so that the calls stay balanced.

namespace {

// Bit 0 of flags decides about the storage: 1 or 3 releases it with operator delete, 0 or 2 leaves
// it to the caller. The table reset comes first because the object may not be touched once it is
// released. After a release the returned pointer is only an address and must not be dereferenced.
ZQEffect* WINAPI DefaultDestroy(ZQEffect* self, int32_t flags) {
    self->table = &ZQ_EFFECT_DEFAULT_TABLE;
    if ((flags & 1) != 0) ::operator delete(self);
    return self;
}

void WINAPI DefaultGetEffectName(ZQEffect*, char*) {}
void WINAPI DefaultStart(ZQEffect*) {}
int32_t WINAPI DefaultProcess(ZQEffect*, const double* const* const*, HostWord, HostWord) {
    return 1;
}
void WINAPI DefaultStop(ZQEffect*) {}
bool WINAPI DefaultGetPinName(ZQEffect*, int32_t, int32_t, char*) { return false; }

int32_t WINAPI ForwardToHost129(ZQEffect* self) {
    return self->callback(self, HOST_FORWARD_129, 0, 0);
}
int32_t WINAPI ForwardToHost130(ZQEffect* self) {
    return self->callback(self, HOST_FORWARD_130, 0, 0);
}
int32_t WINAPI ForwardToHost2(ZQEffect* self, int32_t a, int32_t b) {
    return self->callback(self, HOST_FORWARD_2, a, b);
}
int32_t WINAPI ForwardToHost3(ZQEffect* self, int32_t a, int32_t b) {
    return self->callback(self, HOST_FORWARD_3, a, b);
}

void WINAPI DefaultSetProperty(ZQEffect*, int32_t, const void*, HostWord) {}
int32_t WINAPI DefaultGetProperty(ZQEffect*, int32_t, void*) { return 0; }
int32_t WINAPI DefaultGetPinFormat(ZQEffect*, HostWord, int32_t, PinFormat*) { return 0; }
HWND WINAPI DefaultGetWindow(ZQEffect*) { return nullptr; }
int32_t WINAPI DefaultReserved14(ZQEffect*, HostWord) { return 0; }
int32_t WINAPI DefaultReserved15(ZQEffect*, HostWord, HostWord, HostWord, HostWord, HostWord,
                                 HostWord, HostWord) {
    return 1;
}
int32_t WINAPI DefaultReserved16(ZQEffect*, HostWord, HostWord) { return 1; }
void WINAPI DefaultReserved17(ZQEffect*) {}
void WINAPI DefaultReserved18(ZQEffect*) {}
void WINAPI DefaultSetSampleRate(ZQEffect*, int32_t, HostWord) {}
void WINAPI DefaultSetBlockLength(ZQEffect*, int32_t, HostWord) {}
void WINAPI DefaultReserved21(ZQEffect*, HostWord, HostWord, HostWord) {}
int32_t WINAPI DefaultReserved22(ZQEffect*, HostWord, HostWord, HostWord) { return 0; }
int32_t WINAPI DefaultReserved23(ZQEffect*, HostWord, HostWord, HostWord, HostWord, HostWord,
                                 HostWord, HostWord, HostWord, HostWord, HostWord, HostWord) {
    return 0;
}
int32_t WINAPI DefaultReserved24(ZQEffect*, HostWord, HostWord, HostWord, HostWord) { return 0; }
void WINAPI DefaultDeclareProperties(ZQEffect*) {}

}  // namespace

// An entry's position is its slot number, counted from 0, so entries can be neither reordered nor
// left out: DefaultGetProperty is slot 11 and DefaultDeclareProperties slot 25.
const ZQEffectTable ZQ_EFFECT_DEFAULT_TABLE = {
    DefaultDestroy,        DefaultGetEffectName,     DefaultStart,       DefaultProcess,
    DefaultStop,           DefaultGetPinName,        ForwardToHost129,   ForwardToHost130,
    ForwardToHost2,        ForwardToHost3,           DefaultSetProperty, DefaultGetProperty,
    DefaultGetPinFormat,   DefaultGetWindow,         DefaultReserved14,  DefaultReserved15,
    DefaultReserved16,     DefaultReserved17,        DefaultReserved18,  DefaultSetSampleRate,
    DefaultSetBlockLength, DefaultReserved21,        DefaultReserved22,  DefaultReserved23,
    DefaultReserved24,     DefaultDeclareProperties,
};

// The callback is stored, not called, so constructing the base sends nothing to the host.
ZQEffect::ZQEffect(HostCallback hostCallback, int32_t value, HWND parent)
    : table(&ZQ_EFFECT_DEFAULT_TABLE),
      callback(hostCallback),
      byte20(0),
      hostValue(value),
      int28(0),
      int32(0),
      parentWindow(parent),
      int40(2) {}

ZQEffect::~ZQEffect() { table = &ZQ_EFFECT_DEFAULT_TABLE; }
