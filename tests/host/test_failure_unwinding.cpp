// Failures inside construction and inside the operations that reallocate: a host call that throws,
// and an allocation that fails, each at every step in turn. A construction that throws leaves no
// window and no heap block behind; an allocation failure never leaves a setter, the effect keeps
// its invariants, skips blocks while a buffer group is missing, and releases everything at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "estimation/work_buffers.h"
#include "host/plugin.h"
#include "host/property_table.h"
#include "tests/host/effect_fixture.h"
#include "tests/reliability/counting_allocator.h"
#include "tests/validator/effect_invariants.h"

namespace {

struct HostRefusal {};

// A host that allocates nothing, answers the format queries, counts brackets and can throw at one
// call. A call it throws at is one it did not carry out.
struct ScriptedHost {
    int blockLength = 256;
    int sampleRate = 48000;
    int calls = 0;
    int throwAtCall = -1;  // index of the call that throws, -1 none
    int32_t thrownCode = 0;
    HWND dialogAtThrow = nullptr;
    int beginsTaken = 0;
    int endsSent = 0;
};

ScriptedHost scripted;

int32_t WINAPI ScriptedCallback(ZQEffect* effect, int32_t code, int32_t p1, intptr_t) {
    if (code == HOST_END_CHANGE) ++scripted.endsSent;
    if (scripted.calls++ == scripted.throwAtCall) {
        scripted.thrownCode = code;
        scripted.dialogAtThrow = static_cast<PlugIn*>(effect)->dialog;
        throw HostRefusal();
    }
    switch (code) {
    case HOST_GET_STREAM_INFO: return p1 == 0 ? scripted.blockLength : scripted.sampleRate;
    case HOST_GET_SAMPLE_FORMAT: return 1;
    case HOST_BEGIN_CHANGE: ++scripted.beginsTaken; return 0;
    default: return 0;
    }
}

PlugIn* Load() { return static_cast<PlugIn*>(LoadEffectObject(&ScriptedCallback, 0, nullptr)); }

void Destroy(PlugIn* effect) { effect->table->destroy(effect, 1); }

void SetInt(PlugIn* effect, int index, int32_t value) {
    effect->table->setProperty(effect, index, &value, 0);
}

void Feed(PlugIn* effect, const std::vector<double>& block) {
    const double* channels[1] = {block.data()};
    const double* const* inputs[1] = {channels};
    effect->table->process(effect, inputs, 0, 0);
}

// Handles every waiting message, so that the chart draws what a change left it.
void DrainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The windows, drawing objects and heap bytes in use, and the heap's mark for the report of the
// blocks made and released since.
struct Baseline {
    TAMVERO_LIVE_COUNTS objects;
    std::ptrdiff_t heapBytes;
    long heapMark;
};

Baseline Now() {
    DrainMessages();
    const long mark = counting_allocator::HeapMark();
    return {LiveObjects(), HeapBytesInUse(), mark};
}

// One effect made and destroyed, one construction that throws, and the test framework's trace
// stack used once: what is set up once per process (window classes, fonts, the unwinder's records)
// is then in place before a baseline is taken.
void WarmUp() {
    AttachTestModule();
    scripted = ScriptedHost{};
    Destroy(Load());
    // The first exceptions of the process set up the unwinder's own records.
    scripted.throwAtCall = scripted.calls + 5;
    try {
        Load();
    } catch (const HostRefusal&) {
    }
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    { SCOPED_TRACE("the trace stack's first entry"); }
    scripted = ScriptedHost{};
}

// Whether the heap came back to the baseline; a failure lists the blocks left over and the older
// blocks released, with their threads and callers.
bool ExpectBackAt(const Baseline& baseline) {
    DrainMessages();
    ExpectNothingLeftSince(baseline.objects);
    const std::ptrdiff_t heapBytes = HeapBytesInUse();
    if (heapBytes == baseline.heapBytes) return true;
    ADD_FAILURE() << "the heap holds " << heapBytes - baseline.heapBytes
                  << " bytes more than at the baseline\n"
                  << counting_allocator::UnbalancedSince(baseline.heapMark);
    return false;
}

// Runs step from a baseline and expects everything back there. When the heap is not, the step
// runs once more with every block's call stack kept: a fault of the step itself shows again, with
// the stacks of the blocks concerned.
void ExpectStepLeavesNothing(const std::function<void()>& step) {
    Baseline baseline = Now();
    step();
    if (ExpectBackAt(baseline)) return;
    SCOPED_TRACE("the same step again, with the blocks' call stacks");
    counting_allocator::KeepCallStacks(true);
    baseline = Now();
    step();
    if (ExpectBackAt(baseline)) {
        std::printf("The step run again left the heap as it found it.\n");
    }
    counting_allocator::KeepCallStacks(false);
}

void ExpectInvariants(const PlugIn& effect) {
    for (const std::string& broken : CheckEffectInvariants(effect)) ADD_FAILURE() << broken;
}

// Runs step with the operator new call numbered failing (1 the first) made to fail; returns how
// many calls the step made.
long WithFailingNewCall(long failing, const std::function<void()>& step) {
    newCallsCounted = 0;
    failingNewCall = failing;
    countingAllocations = true;
    try {
        step();
    } catch (...) {
        countingAllocations = false;
        failingNewCall = 0;
        throw;
    }
    countingAllocations = false;
    failingNewCall = 0;
    return newCallsCounted.load();
}

TEST(ConstructionUnwinding, AHostCallThrowingAtEachStepLeavesNothing) {
    WarmUp();
    // The construction's host calls in order; the dialog exists from the fifth on.
    const std::pair<int32_t, int32_t> steps[] = {
        {HOST_GET_STREAM_INFO, 0},   {HOST_GET_STREAM_INFO, 1},
        {HOST_GET_SAMPLE_FORMAT, 1}, {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO},
        {HOST_BEGIN_CHANGE, 0},      {HOST_PROPERTY_CHANGED, PROP_X_SUP},
        {HOST_END_CHANGE, 0},        {HOST_PROPERTY_CHANGED, PROP_DECIMATE_INFO},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("host throws at call " + std::to_string(i));
        ExpectStepLeavesNothing([&] {
            scripted = ScriptedHost{};
            scripted.throwAtCall = i;
            EXPECT_THROW(Load(), HostRefusal);
            EXPECT_EQ(scripted.thrownCode, steps[i].first);
            // After the throw the host hears only the end of the bracket that was open (call 5).
            EXPECT_EQ(scripted.calls, i + 1 + (i == 5 ? 1 : 0));
            if (i >= 4) {
                EXPECT_NE(scripted.dialogAtThrow, nullptr);
                EXPECT_FALSE(IsWindow(scripted.dialogAtThrow));
            }
            // A bracket the host opened was closed while unwinding.
            EXPECT_EQ(scripted.endsSent, scripted.beginsTaken);
        });
    }
}

TEST(ConstructionUnwinding, AnAllocationFailingAtEachStepLeavesNothing) {
    WarmUp();
    long failing = 1;
    for (;; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        bool threw = false;
        long calls = 0;
        ExpectStepLeavesNothing([&] {
            scripted = ScriptedHost{};
            PlugIn* effect = nullptr;
            threw = false;
            try {
                calls = WithFailingNewCall(failing, [&effect] { effect = Load(); });
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            EXPECT_EQ(scripted.endsSent, scripted.beginsTaken);
            if (!threw) {
                ASSERT_NE(effect, nullptr);
                ExpectInvariants(*effect);
                EXPECT_EQ(effect->absentBufferGroups, 0u);
                Destroy(effect);
            }
        });
        if (!threw && calls < failing) break;  // every allocation has failed once
    }
    EXPECT_GT(failing, 50);  // the windows, the chart and the engine were all reached
}

struct ChangeCase {
    const char* name;
    std::function<void(PlugIn*)> prepare;  // runs before, allocations not failing
    std::function<void(PlugIn*)> change;   // runs with one allocation failing
};

TEST(ChangeUnwinding, AnAllocationFailingAtEachStepKeepsTheEffectSound) {
    WarmUp();
    auto none = [](PlugIn*) {};
    auto esprit = [](PlugIn* e) { SetInt(e, PROP_ESTIMATOR, ESTIMATOR_ESPRIT); };
    const std::vector<ChangeCase> cases = {
        {"M 10 to 24", none, [](PlugIn* e) { SetInt(e, PROP_MATRIX_ORDER, 24); }},
        {"K 4 to 2, MUSIC", none, [](PlugIn* e) { SetInt(e, PROP_SINUSOID_COUNT, 2); }},
        {"K 4 to 6, ESPRIT", esprit, [](PlugIn* e) { SetInt(e, PROP_SINUSOID_COUNT, 6); }},
        {"N 2048 to 512", none, [](PlugIn* e) { SetInt(e, PROP_POINT_COUNT, 512); }},
        {"MUSIC to ESPRIT", none, esprit},
        {"ESPRIT to PRONY", esprit, [](PlugIn* e) { SetInt(e, PROP_ESTIMATOR, ESTIMATOR_PRONY); }},
        {"D 32 to 8, MUSIC", none, [](PlugIn* e) { SetInt(e, PROP_DECIMATION_FACTOR, 8); }},
        {"D 32 to 64, ESPRIT", esprit, [](PlugIn* e) { SetInt(e, PROP_DECIMATION_FACTOR, 64); }},
        {"Pisarenko on", none,
         [](PlugIn* e) {
             const uint8_t on = 1;
             e->table->setProperty(e, PROP_PISARENKO, &on, 0);
         }},
        {"block length 256 to 512", esprit, [](PlugIn* e) { e->table->setBlockLength(e, 512, 0); }},
        {"Start", none, [](PlugIn* e) { e->table->start(e); }},
    };
    const std::vector<double> block = Sine(512, 310.0, 9000.0, 48000);
    for (const ChangeCase& c : cases) {
        for (long failing = 1;; ++failing) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(failing) +
                         " fails");
            long calls = 0;
            ExpectStepLeavesNothing([&] {
                scripted = ScriptedHost{};
                PlugIn* effect = Load();
                c.prepare(effect);
                EXPECT_NO_THROW(calls = WithFailingNewCall(failing, [&] { c.change(effect); }));
                EXPECT_EQ(scripted.endsSent, scripted.beginsTaken);
                ExpectInvariants(*effect);
                // Blocks run on whatever the change left: estimated, or skipped for a missing
                // group; the chart draws what it holds.
                effect->refreshTime = 0.001;
                for (int b = 0; b < 3; ++b) Feed(effect, block);
                DrainMessages();
                Destroy(effect);
            });
            if (calls < failing) break;
        }
    }
}

// Settings the setters accept whose buffers would exceed the size limit: the groups concerned are
// absent (nothing else is), blocks are skipped, and a setting that makes them fit brings the
// estimator back.
TEST(OversizedBuffers, AbsentUntilASettingMakesThemFit) {
    struct Case {
        const char* name;
        int blockLength;
        std::function<void(PlugIn*)> enlarge;
        unsigned absent;  // the groups that cannot be had
        std::function<void(PlugIn*)> shrink;
    };
    const Case cases[] = {
        {"MUSIC, N x M steering and projection", 2048,
         [](PlugIn* e) {
             SetInt(e, PROP_DECIMATION_FACTOR, 1);
             SetInt(e, PROP_MATRIX_ORDER, 2048);
             SetInt(e, PROP_POINT_COUNT, 65536);
         },
         BUFFERS_STEERING_MATRIX | BUFFERS_PROJECTION,
         [](PlugIn* e) { SetInt(e, PROP_MATRIX_ORDER, 16); }},
        {"ESPRIT, n x n window and workspace", 8192,
         [](PlugIn* e) {
             SetInt(e, PROP_ESTIMATOR, ESTIMATOR_ESPRIT);
             SetInt(e, PROP_DECIMATION_FACTOR, 1);
         },
         BUFFERS_STAGE | BUFFERS_TRACKER_WORKSPACE,
         [](PlugIn* e) { SetInt(e, PROP_DECIMATION_FACTOR, 32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted = ScriptedHost{};
        scripted.blockLength = c.blockLength;
        PlugIn* effect = Load();
        const std::vector<double> block = Sine(c.blockLength, 310.0, 9000.0, 48000);

        c.enlarge(effect);
        effect->table->start(effect);
        effect->refreshTime = 0.001;
        EXPECT_EQ(effect->absentBufferGroups, c.absent);
        ExpectInvariants(*effect);
        Feed(effect, block);
        EXPECT_EQ(TakeRefreshMessages(*effect), 0);  // the block was skipped

        c.shrink(effect);
        EXPECT_EQ(effect->absentBufferGroups, 0u);
        ExpectInvariants(*effect);
        for (int b = 0; b < 4; ++b)
            Feed(effect, Sine(c.blockLength, 310.0, 9000.0, 48000,
                              static_cast<long>(b + 1) * c.blockLength));
        EXPECT_EQ(TakeRefreshMessages(*effect), 4);
        double largest = 0.0;
        for (int i = 0; i < effect->pointCount; ++i) {
            largest = std::max(largest, effect->averageSpectrum[i]);
        }
        EXPECT_GT(largest, 0.0);  // estimated again
        Destroy(effect);
    }
}

}  // namespace
