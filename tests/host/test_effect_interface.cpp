// The host boundary: the base class's default slots, the forwarding slots, slot 0's flags and
// where the table and the base part sit in the effect object.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "host/plugin.h"
#include "tests/host/recording_host.h"

namespace {

TEST(BaseTable, DefaultBodiesAnswerWithoutTouchingTheirArguments) {
    RecordingHost host;
    ZQEffect base(RecordingHost::Callback(), 5, nullptr);
    const ZQEffectTable& t = *base.table;
    char name[16] = "untouched";
    PinFormat format;
    std::memset(&format, 0x5A, sizeof(format));
    int value = 77;

    t.getEffectName(&base, name);
    t.start(&base);
    t.stop(&base);
    EXPECT_EQ(t.process(&base, nullptr, 0, 0), 1);
    EXPECT_FALSE(t.getPinName(&base, 0, 0, name));
    t.setProperty(&base, 3, &value, 0);
    EXPECT_EQ(t.getProperty(&base, 3, &value), 0);
    EXPECT_EQ(t.getPinFormat(&base, 0, 0, &format), 0);
    EXPECT_EQ(t.getWindow(&base), nullptr);
    EXPECT_EQ(t.reserved14(&base, 1), 0);
    EXPECT_EQ(t.reserved15(&base, 1, 2, 3, 4, 5, 6, 7), 1);
    EXPECT_EQ(t.reserved16(&base, 1, 2), 1);
    t.reserved17(&base);
    t.reserved18(&base);
    t.setSampleRate(&base, 44100, 0);
    t.setBlockLength(&base, 512, 0);
    t.reserved21(&base, 1, 2, 3);
    EXPECT_EQ(t.reserved22(&base, 1, 2, 3), 0);
    EXPECT_EQ(t.reserved23(&base, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
    EXPECT_EQ(t.reserved24(&base, 1, 2, 3, 4), 0);
    t.declareProperties(&base);

    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(value, 77);
    EXPECT_EQ(format.formatCode, 0x5A5A5A5A);
    EXPECT_TRUE(host.Calls().empty());
}

TEST(BaseTable, ForwardingSlotsPassTheHostResultOnUnchanged) {
    struct Case {
        int32_t result;
    };
    for (const Case c : {Case{-7}, Case{0}, Case{123456}, Case{INT32_MIN}}) {
        HostSettings settings;
        settings.forwardResult = c.result;
        RecordingHost host(settings);
        ZQEffect base(RecordingHost::Callback(), 0, nullptr);
        EXPECT_EQ(base.table->forwardToHost129(&base), c.result);
        EXPECT_EQ(base.table->forwardToHost130(&base), c.result);
        EXPECT_EQ(base.table->forwardToHost2(&base, -3, 9), c.result);
        EXPECT_EQ(base.table->forwardToHost3(&base, 4, -5), c.result);
        const std::vector<std::pair<int32_t, int32_t>> expected = {{HOST_FORWARD_129, 0},
                                                                   {HOST_FORWARD_130, 0},
                                                                   {HOST_FORWARD_2, -3},
                                                                   {HOST_FORWARD_3, 4}};
        EXPECT_EQ(host.Codes(), expected);
        const std::vector<RecordedCall> calls = host.Calls();
        EXPECT_EQ(calls[0].p2, 0);
        EXPECT_EQ(calls[1].p2, 0);
        EXPECT_EQ(calls[2].p2, 9);
        EXPECT_EQ(calls[3].p2, -5);
    }
}

TEST(BaseTable, BasePartHoldsTheLoadArgumentsAndFixedFields) {
    RecordingHost host;
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1230));
    ZQEffect base(RecordingHost::Callback(), -42, parent);
    EXPECT_EQ(base.table, &ZQ_EFFECT_DEFAULT_TABLE);
    EXPECT_EQ(base.callback, RecordingHost::Callback());
    EXPECT_EQ(base.byte20, 0);
    EXPECT_EQ(base.hostValue, -42);
    EXPECT_EQ(base.int28, 0);
    EXPECT_EQ(base.int32, 0);
    EXPECT_EQ(base.parentWindow, parent);
    EXPECT_EQ(base.int40, 2);
}

TEST(BaseTable, SlotZeroResetsTheTableAndFreesOnlyWithBitZero) {
    RecordingHost host;
    // Flags 0: the table goes back to the base class's, the memory stays ours.
    alignas(ZQEffect) unsigned char storage[sizeof(ZQEffect)];
    auto* kept = new (storage) ZQEffect(RecordingHost::Callback(), 0, nullptr);
    ZQEffectTable custom = ZQ_EFFECT_DEFAULT_TABLE;
    kept->table = &custom;
    EXPECT_EQ(ZQ_EFFECT_DEFAULT_TABLE.destroy(kept, 0), kept);
    EXPECT_EQ(kept->table, &ZQ_EFFECT_DEFAULT_TABLE);
    EXPECT_EQ(kept->hostValue, 0);

    // Flags 1: also freed (a leak or a double free shows under the sanitizers).
    auto* owned = new ZQEffect(RecordingHost::Callback(), 0, nullptr);
    owned->table = &custom;
    EXPECT_EQ(owned->table->destroy(owned, 1), owned);
}

TEST(EffectObject, TableAndBasePartComeFirst) {
    alignas(PlugIn) unsigned char storage[sizeof(PlugIn)];
    auto* effect = reinterpret_cast<PlugIn*>(storage);
    ZQEffect* base = effect;
    EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(effect));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&base->table), storage);
}

}  // namespace
