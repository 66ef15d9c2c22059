#include <cstring>
#include <new>

#include "host/plugin.h"
#include "host/property_setters.h"
#include "host/property_table.h"

// The effect class's table: thirteen slots override the base class, the others keep its defaults.

namespace {

PlugIn& Effect(ZQEffect* self) { return *static_cast<PlugIn*>(self); }

ZQEffect* WINAPI DestroySlot(ZQEffect* self, int32_t flags) {
    PlugIn* effect = static_cast<PlugIn*>(self);
    effect->~PlugIn();
    // The base part's table pointer goes back to the base class's table in the kept storage. A
    // store made by the destructor into the ending object may be dropped by the compiler, so it
    // is written into the raw storage here.
    const ZQEffectTable* baseTable = &ZQ_EFFECT_DEFAULT_TABLE;
    std::memcpy(static_cast<void*>(effect), &baseTable, sizeof(baseTable));
    if ((flags & 1) != 0) ::operator delete(effect);
    return self;
}

void WINAPI GetEffectNameSlot(ZQEffect*, char* name) { GetEffectName(name); }
void WINAPI StartSlot(ZQEffect* self) { Start(Effect(self)); }

int32_t WINAPI ProcessSlot(ZQEffect* self, const double* const* const* inputs, HostWord, HostWord) {
    return Process(Effect(self), inputs[0][0]);
}

void WINAPI StopSlot(ZQEffect* self) { Stop(Effect(self)); }

bool WINAPI GetPinNameSlot(ZQEffect*, int32_t first, int32_t second, char* name) {
    return GetPinName(first, second, name);
}

void WINAPI SetPropertySlot(ZQEffect* self, int32_t index, const void* value, HostWord) {
    SetProperty(Effect(self), index, value);
}

int32_t WINAPI GetPropertySlot(ZQEffect* self, int32_t index, void* value) {
    return GetProperty(Effect(self), index, value);
}

int32_t WINAPI GetPinFormatSlot(ZQEffect* self, HostWord, int32_t pin, PinFormat* format) {
    return GetPinFormat(Effect(self), pin, format);
}

HWND WINAPI GetWindowSlot(ZQEffect* self) { return Effect(self).dialog; }

void WINAPI SetSampleRateSlot(ZQEffect* self, int32_t rate, HostWord) {
    SetSampleRate(Effect(self), rate);
}

void WINAPI SetBlockLengthSlot(ZQEffect* self, int32_t length, HostWord) {
    SetBlockLength(Effect(self), length);
}

void WINAPI DeclarePropertiesSlot(ZQEffect* self) { DeclareProperties(Effect(self)); }

constexpr ZQEffectTable MakePlugInTable(const ZQEffectTable& base) {
    ZQEffectTable table = base;
    table.destroy = DestroySlot;
    table.getEffectName = GetEffectNameSlot;
    table.start = StartSlot;
    table.process = ProcessSlot;
    table.stop = StopSlot;
    table.getPinName = GetPinNameSlot;
    table.setProperty = SetPropertySlot;
    table.getProperty = GetPropertySlot;
    table.getPinFormat = GetPinFormatSlot;
    table.getWindow = GetWindowSlot;
    table.setSampleRate = SetSampleRateSlot;
    table.setBlockLength = SetBlockLengthSlot;
    table.declareProperties = DeclarePropertiesSlot;
    return table;
}

}  // namespace

const ZQEffectTable PLUGIN_TABLE = MakePlugInTable(ZQ_EFFECT_DEFAULT_TABLE);
