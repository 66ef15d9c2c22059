// The effect's life through the recording host: construction, Start, Stop, the stream-format
// changes, the small questions and destruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "graph/graph_window.h"
#include "host/property_setters.h"
#include "host/property_table.h"
#include "platform/win32/tamvero_win32.h"
#include "tests/host/effect_fixture.h"

namespace {

using Codes = std::vector<std::pair<int32_t, int32_t>>;

TEST(Construction, HostCallsInOrder) {
    struct Case {
        const char* name;
        int sampleRate;
        Codes expected;
    };
    const Case cases[] = {
        {"48000 Hz",
         48000,
         {{HOST_GET_STREAM_INFO, 0},
          {HOST_GET_STREAM_INFO, 1},
          {HOST_GET_SAMPLE_FORMAT, 1},
          {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO},
          {HOST_BEGIN_CHANGE, 0},
          {HOST_PROPERTY_CHANGED, PROP_X_SUP},
          {HOST_END_CHANGE, 0},
          {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO}}},
        {"rate 0",
         0,
         {{HOST_GET_STREAM_INFO, 0},
          {HOST_GET_STREAM_INFO, 1},
          {HOST_GET_SAMPLE_FORMAT, 1},
          {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO},
          {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(256, c.sampleRate, 1));
        EXPECT_EQ(e.host.Codes(), c.expected);
        const std::vector<RecordedCall> calls = e.host.Calls();
        EXPECT_EQ(calls[0].p2, 1);
        EXPECT_EQ(calls[1].p2, 1);
        EXPECT_EQ(calls[2].p2, 0);
        EXPECT_EQ(e->xSup, c.sampleRate / 64.0);
    }
}

TEST(Construction, DefaultsAndTheEmptyChart) {
    TestEffect e(Settings(256, 48000, 1));
    EXPECT_EQ(e->table, &PLUGIN_TABLE);
    EXPECT_EQ(e->xInf, 0.0);
    EXPECT_EQ(e->xSup, 750.0);
    EXPECT_EQ(e->ySup, 32768.0);
    EXPECT_EQ(e->fullScale, 32768.0);
    EXPECT_EQ(e->badLength, 0);
    EXPECT_EQ(e->stageCount, 5);
    // The default M 10 fitted to n 8: M <= n + 1 - ceil(K / 2) = 7.
    EXPECT_EQ(e->matrixOrder, 7);
    EXPECT_EQ(e->savedMatrixOrder, 7);
    EXPECT_EQ(e->sinusoidCount, 4);
    EXPECT_EQ(e->running, 0);
    const int choices[5] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e->choiceValues[i], choices[i]);

    ASSERT_NE(e->graph, nullptr);
    EXPECT_EQ(e->graph->runState, GRAPH_STOPPED);
    EXPECT_EQ(e->graph->chartType, CHART_LINE);
    EXPECT_FALSE(e->graph->gridOn);
    const std::vector<DataSet*> sets = CopyDataSetList(e->graph);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_STREQ(sets[0]->dataSetName, "data");
    EXPECT_EQ(sets[0]->colour, CONSTRUCTION_SET_COLOUR);
    ASSERT_EQ(sets[0]->valueCount, 2048);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_EQ(sets[0]->yValues[i], 0.0) << i;
        ASSERT_EQ(sets[0]->xValues[i], e->frequencyAxis[i]) << i;
    }
    EXPECT_EQ(e->frequencyAxis[2047], 1500.0 * 2047 / 4096);

    // The dialog exists, hidden, and holds the chart window.
    ASSERT_NE(e->dialog, nullptr);
    EXPECT_EQ(e->table->getWindow(e.effect), e->dialog);
    EXPECT_FALSE(IsWindowVisible(e->dialog));
    EXPECT_EQ(GetParent(e->graph->hwnd), e->dialog);
}

TEST(Construction, BadLengthIsSetBeforeItsFirstAnnouncement) {
    int announcements = 0;
    uint8_t badLengthAtFirst = 0xFF;
    RecordingHost host(Settings(1000, 48000, 1));
    // The observer sees the effect as the callback does, while it is being constructed.
    host.observer = [&](ZQEffect* effect, int32_t code, int32_t p1) {
        if (code == HOST_PROPERTY_CHANGED && p1 == PROP_DECIMATE_INFO && announcements++ == 0) {
            badLengthAtFirst = static_cast<PlugIn*>(effect)->badLength;
        }
    };
    ZQEffect* effect = LoadEffectObject(RecordingHost::Callback(), 0, nullptr);
    effect->table->destroy(effect, 1);
    EXPECT_EQ(badLengthAtFirst, 1);
    EXPECT_EQ(announcements, 2);
}

TEST(Construction, FullScaleFollowsTheSampleFormat) {
    struct Case {
        int32_t format;
        double fullScale;
    };
    for (const Case c :
         {Case{2, 2147483520.0}, Case{0, 32768.0}, Case{1, 32768.0}, Case{3, 32768.0}}) {
        TestEffect e(Settings(256, 48000, c.format));
        EXPECT_EQ(e->fullScale, c.fullScale) << c.format;
        EXPECT_EQ(e->ySup, c.fullScale) << c.format;
    }
}

TEST(Construction, AThrowingHostCallPassesOnAndLeavesNothing) {
    const TAMVERO_LIVE_COUNTS before = LiveObjects();
    RecordingHost host(Settings());
    host.observer = [](ZQEffect*, int32_t code, int32_t) {
        if (code == HOST_GET_SAMPLE_FORMAT) throw std::runtime_error("host refuses");
    };
    EXPECT_THROW(LoadEffectObject(RecordingHost::Callback(), 0, nullptr), std::runtime_error);
    EXPECT_EQ(LiveObjects().windows, before.windows);
}

TEST(Destruction, NoHostCallAndNoWindowLeft) {
    const TAMVERO_LIVE_COUNTS before = LiveObjects();
    {
        RecordingHost host(Settings());
        ZQEffect* effect = LoadEffectObject(RecordingHost::Callback(), 0, nullptr);
        auto* plugin = static_cast<PlugIn*>(effect);
        HWND dialog = plugin->dialog;
        HWND chart = plugin->graph->hwnd;
        ASSERT_TRUE(IsWindow(dialog));
        ASSERT_TRUE(IsWindow(chart));
        host.Clear();
        EXPECT_EQ(effect->table->destroy(effect, 1), effect);
        EXPECT_TRUE(host.Calls().empty());
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_FALSE(IsWindow(chart));
    }
    ExpectNothingLeftSince(before);
}

TEST(Destruction, FlagsZeroTearsDownButKeepsTheMemory) {
    RecordingHost host(Settings());
    void* memory = ::operator new(sizeof(PlugIn));
    auto* effect = new (memory) PlugIn(RecordingHost::Callback(), 0, nullptr);
    HWND dialog = effect->dialog;
    EXPECT_EQ(effect->table->destroy(effect, 0), effect);
    EXPECT_FALSE(IsWindow(dialog));
    // The storage left holds the base class's table pointer at the object's address.
    const ZQEffectTable* table = nullptr;
    std::memcpy(&table, memory, sizeof(table));
    EXPECT_EQ(table, &ZQ_EFFECT_DEFAULT_TABLE);
    ::operator delete(memory);
}

// ---- Start and Stop ----

TEST(StartStop, StartTimingAndRefreshRaise) {
    struct Case {
        const char* name;
        double refreshBefore;
        double refreshAfter;
        Codes expected;
    };
    const double duration = 256.0 / 48000.0;
    const Case cases[] = {
        {"refresh 0.1 stays", 0.1, 0.1, {{HOST_SET_PROPERTY_STATE, 2}}},
        {"refresh 0.001 raised",
         0.001,
         duration,
         {{HOST_SET_PROPERTY_STATE, 2}, {HOST_PROPERTY_CHANGED, PROP_REFRESH_TIME}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect e(Settings(256, 48000));
        e->refreshTime = c.refreshBefore;
        e->elapsed = 0.05;
        e.host.Clear();
        e->table->start(e.effect);
        EXPECT_EQ(e.host.Codes(), c.expected);
        const std::vector<RecordedCall> calls = e.host.Calls();
        const PropertyRecord& state = calls[0].As<PropertyRecord>();
        EXPECT_EQ(state.enabled, 0);
        EXPECT_EQ(state.index, PROP_ESTIMATOR);
        EXPECT_EQ(state.name[0], '\0');
        EXPECT_EQ(state.type, 0);
        EXPECT_EQ(state.attribute, nullptr);
        EXPECT_EQ(e->blockDuration, duration);
        EXPECT_EQ(e->refreshTime, c.refreshAfter);
        EXPECT_EQ(e->elapsed, 0.0);
        EXPECT_EQ(e->running, 1);
        EXPECT_EQ(e->graph->runState, GRAPH_RUNNING);
    }
}

TEST(StartStop, RateZeroKeepsTheBlockDuration) {
    TestEffect e(Settings(256, 0));
    e->blockDuration = 0.25;
    e->table->start(e.effect);
    EXPECT_EQ(e->blockDuration, 0.25);
    EXPECT_EQ(e->refreshTime, 0.25);
}

TEST(StartStop, StartTwiceLeavesOneFreshDataSet) {
    TestEffect e;
    e->table->start(e.effect);
    e->table->start(e.effect);
    const std::vector<DataSet*> sets = CopyDataSetList(e->graph);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_STREQ(sets[0]->dataSetName, "data");
    EXPECT_EQ(sets[0]->colour, START_SET_COLOUR);
    EXPECT_EQ(sets[0]->valueCount, e->pointCount);
}

TEST(StartStop, StartRenewsSpectrumAndWindowButKeepsOtherState) {
    TestEffect e;
    e->spectrum[3] = 5.0;
    e->averageSpectrum[3] = 5.0;
    e->epsilonBlock[0] = 1.0;
    e->tauBlock[1] = 1.0;
    e->np1SolveCounter = 4;
    e->table->start(e.effect);
    EXPECT_EQ(e->spectrum[3], 0.0);
    EXPECT_EQ(e->averageSpectrum[3], 0.0);
    EXPECT_EQ(e->epsilonBlock[0], 0.0);
    EXPECT_EQ(e->tauBlock[1], 0.0);
    EXPECT_EQ(e->np1SolveCounter, 4);
    EXPECT_EQ(e->frequencyAxis[1], 1500.0 / 4096);
}

TEST(StartStop, StopEnablesTheEstimatorAndStopsTheChart) {
    TestEffect e;
    e->table->start(e.effect);
    e.host.Clear();
    e->table->stop(e.effect);
    ASSERT_EQ(e.host.Codes(), (Codes{{HOST_SET_PROPERTY_STATE, 2}}));
    const std::vector<RecordedCall> calls = e.host.Calls();
    const PropertyRecord& state = calls[0].As<PropertyRecord>();
    EXPECT_EQ(state.enabled, 1);
    EXPECT_EQ(state.index, PROP_ESTIMATOR);
    EXPECT_EQ(e->running, 0);
    EXPECT_EQ(e->graph->runState, GRAPH_STOPPED);
    EXPECT_EQ(CopyDataSetList(e->graph).size(), 1u);
}

TEST(StartStop, StopThenStartContinuesTheFilterHistory) {
    // After Stop and Start, the first spectrum comes from the filters' history, smoothed from zero:
    // the same as an effect that ran on without the pause but had its smoothed spectrum cleared.
    RecordingHost host(Settings(512, 48000));  // n = 16, enough for M = 10
    TestEffect paused(host);
    TestEffect reference(host);
    TestEffect fresh(host);
    for (TestEffect* e : {&paused, &reference, &fresh}) (*e)->table->start(e->effect);
    for (int b = 0; b < 6; ++b) {
        const std::vector<double> block = Sine(512, 310.0, 9000.0, 48000, 512L * b);
        paused.Feed(block);
        reference.Feed(block);
    }
    paused->table->stop(paused.effect);
    paused->table->start(paused.effect);
    std::fill(reference->averageSpectrum, reference->averageSpectrum + reference->pointCount, 0.0);

    const std::vector<double> next = Sine(512, 310.0, 9000.0, 48000, 512L * 6);
    paused.Feed(next);
    reference.Feed(next);
    fresh.Feed(next);
    bool differsFromFresh = false;
    ASSERT_GT(*std::max_element(paused->spectrum, paused->spectrum + paused->pointCount), 0.0);
    for (int i = 0; i < paused->pointCount; ++i) {
        ASSERT_EQ(paused->spectrum[i], reference->spectrum[i]) << i;
        differsFromFresh = differsFromFresh || paused->spectrum[i] != fresh->spectrum[i];
    }
    EXPECT_TRUE(differsFromFresh);
}

// ---- Stream format ----

TEST(StreamFormat, SampleRateChange) {
    TestEffect e;
    e.host.Clear();
    e->table->setSampleRate(e.effect, 48000, 0);
    EXPECT_TRUE(e.host.Calls().empty());

    e->table->setSampleRate(e.effect, 44100, 0);
    EXPECT_EQ(e.host.Codes(), (Codes{{HOST_BEGIN_CHANGE, 0},
                                     {HOST_PROPERTY_CHANGED, PROP_X_SUP},
                                     {HOST_END_CHANGE, 0},
                                     {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO},
                                     {HOST_PROPERTY_CHANGED, PROP_SUBBAND_RANGE},
                                     {HOST_PROPERTY_CHANGED, PROP_RESOLUTION_HZ}}));
    EXPECT_EQ(e->sampleRate, 44100);
    EXPECT_EQ(e->subbandRate, 1378.0);
    EXPECT_EQ(e->xInf, 0.0);
    EXPECT_EQ(e->xSup, 689.0625);
    EXPECT_EQ(e->frequencyAxis[1] - e->frequencyAxis[0], 689.0 / 2048);
    EXPECT_EQ(e->blockDuration, 0.0);
}

TEST(StreamFormat, BlockLengthChange) {
    TestEffect e;
    e.host.Clear();
    e->table->setBlockLength(e.effect, 256, 0);
    EXPECT_TRUE(e.host.Calls().empty());

    e->table->setBlockLength(e.effect, 1000, 0);
    const Codes codes = e.host.Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(),
              (std::pair<int32_t, int32_t>{HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO}));
    EXPECT_EQ(e->hostBlockLength, 1000);
    EXPECT_EQ(e->blockLength, 1000);
    EXPECT_EQ(e->badLength, 1);

    // Every block is skipped from now on.
    e->table->start(e.effect);
    const std::vector<double> block = Sine(1000, 300.0, 9000.0, 48000);
    EXPECT_EQ(e.Feed(block), 1);
    EXPECT_EQ(e->elapsed, 0.0);
    EXPECT_EQ(e->averageSpectrum[100], 0.0);
}

// ---- Small questions ----

TEST(Questions, EffectName) {
    char name[16];
    std::memset(name, '#', sizeof(name));
    TestEffect e;
    e->table->getEffectName(e.effect, name);
    EXPECT_EQ(std::memcmp(name, "Brontavelle\0", 12), 0);
    EXPECT_EQ(name[12], '#');
}

TEST(Questions, PinNames) {
    struct Case {
        int first, second;
        const char* expected;  // null: untouched
    };
    TestEffect e;
    for (const Case c :
         {Case{0, 0, "Input[0]"}, Case{0, 1, nullptr}, Case{1, 0, nullptr}, Case{-1, 0, nullptr}}) {
        char name[12];
        std::memset(name, '#', sizeof(name));
        EXPECT_TRUE(e->table->getPinName(e.effect, c.first, c.second, name));
        if (c.expected != nullptr) {
            EXPECT_EQ(std::memcmp(name, "Input[0]\0", 9), 0);
            EXPECT_EQ(name[9], '#');
        } else {
            EXPECT_EQ(name[0], '#');
        }
    }
}

TEST(Questions, PinFormat) {
    TestEffect e;
    e.host.settings().blockLength = 512;  // asked anew, not taken from the construction
    e.host.Clear();
    PinFormat format;
    std::memset(&format, 0x33, sizeof(format));
    PinFormat untouched = format;

    EXPECT_EQ(e->table->getPinFormat(e.effect, 0, 1, &format), -1);
    EXPECT_EQ(std::memcmp(&format, &untouched, sizeof(format)), 0);
    EXPECT_TRUE(e.host.Calls().empty());

    EXPECT_EQ(e->table->getPinFormat(e.effect, 0, 0, &format), 0);
    EXPECT_EQ(e.host.Codes(), (Codes{{HOST_GET_STREAM_INFO, 0}}));
    EXPECT_EQ(e.host.Calls()[0].p2, 1);
    EXPECT_EQ(format.formatCode, 2);
    EXPECT_EQ(format.formatFlag, 1);
    EXPECT_EQ(format.valuesPerBlock, 512);
    EXPECT_EQ(format.valuesPerBlockAgain, 512);
    EXPECT_EQ(format.hostField0, untouched.hostField0);
    EXPECT_EQ(std::memcmp(format.hostField9, untouched.hostField9, 3), 0);
    EXPECT_EQ(std::memcmp(format.hostField20, untouched.hostField20, 40), 0);
}

}  // namespace
