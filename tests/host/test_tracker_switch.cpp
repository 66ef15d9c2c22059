// A tracker change that lands while a block runs. This program puts its own DGECON (called once per
// FAPI step) and DSYRK (called once per NP1 step) in front of the libraries' ones: they count the
// steps of each tracker, note where each NP1 step stands towards its solve, and at a chosen step
// make the tracker change through the host's property slot, as a change from the host's property
// thread would land between two data vectors. The block under way must finish with the tracker it
// began with, and every NP1 block must solve on its last data vector.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/property_table.h"
#include "platform/linalg/lapack.h"
#include "tests/host/effect_fixture.h"

namespace {

struct TrackerStepHook {
    PlugIn* effect = nullptr;
    int fapiSteps = 0;
    int np1Steps = 0;
    // 0-based NP1 steps of the current count whose step solves (the solve counter is a multiple
    // of n when the step begins).
    std::vector<int> np1SolvingSteps;
    // After this many steps of any tracker, the tracker is set to changeTo; -1: no change.
    int changeAfterSteps = -1;
    int changeTo = 0;

    void Reset() {
        fapiSteps = 0;
        np1Steps = 0;
        np1SolvingSteps.clear();
    }
    void OnStep() {
        if (fapiSteps + np1Steps != changeAfterSteps) return;
        changeAfterSteps = -1;
        effect->table->setProperty(effect, PROP_TRACKER, &changeTo, 0);
    }
};

TrackerStepHook hook;

template <typename Function>
Function Next(const char* name) {
    static_assert(sizeof(Function) == sizeof(void*));
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) std::abort();
    Function function;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

}  // namespace

extern "C" {

void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, lapack_len normLength) {
    static const auto next = Next<decltype(&dgecon_)>("dgecon_");
    if (hook.effect != nullptr) {
        hook.OnStep();
        ++hook.fapiSteps;
    }
    next(norm, n, a, lda, anorm, rcond, work, iwork, info, normLength);
}

void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            lapack_len uploLength, lapack_len transLength) {
    static const auto next = Next<decltype(&dsyrk_)>("dsyrk_");
    if (hook.effect != nullptr) {
        hook.OnStep();
        const int counter = hook.effect->np1SolveCounter;
        if (counter % hook.effect->subbandLength == 0)
            hook.np1SolvingSteps.push_back(hook.np1Steps);
        ++hook.np1Steps;
    }
    next(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, uploLength, transLength);
}

}  // extern "C"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 512;  // n = 16 at D 32
constexpr int N = BLOCK / 32;

struct SwitchCase {
    const char* name;
    int blockTracker;      // the tracker the block begins with
    int changeAfterSteps;  // steps of the block before the change is stored
};

// A FAPI step repeats after a reset, so FAPI blocks are counted as at least n steps.
void ExpectOnlyTracker(int tracker) {
    if (tracker == TRACKER_FAPI) {
        EXPECT_GE(hook.fapiSteps, N);
        EXPECT_EQ(hook.np1Steps, 0);
    } else {
        EXPECT_EQ(hook.fapiSteps, 0);
        EXPECT_EQ(hook.np1Steps, N);
        EXPECT_EQ(hook.np1SolvingSteps, std::vector<int>{N - 1})
            << "NP1 solve not on the last step";
        EXPECT_EQ(hook.effect->np1SolveCounter, 1);
    }
}

TEST(TrackerSwitch, ChangeInsideABlockTakesEffectAtTheNextBlock) {
    const SwitchCase cases[] = {
        {"FAPI to NP1 after the first step", TRACKER_FAPI, 1},
        {"FAPI to NP1 mid-block", TRACKER_FAPI, N / 2},
        {"FAPI to NP1 before the last step", TRACKER_FAPI, N - 1},
        {"NP1 to FAPI after the first step", TRACKER_NP1, 1},
        {"NP1 to FAPI mid-block", TRACKER_NP1, N / 2},
        {"NP1 to FAPI before the last step", TRACKER_NP1, N - 1},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect fixture(Settings(BLOCK, RATE));
        PlugIn* effect = fixture.effect;
        const int esprit = ESTIMATOR_ESPRIT;
        effect->table->setProperty(effect, PROP_ESTIMATOR, &esprit, 0);
        effect->table->setProperty(effect, PROP_TRACKER, &c.blockTracker, 0);
        effect->table->start(effect);
        ASSERT_EQ(effect->subbandLength, N);
        int index = 0;
        hook.effect = effect;
        for (; index < 2; ++index) fixture.Feed(TwoTones(index, BLOCK, RATE));

        const int other = c.blockTracker == TRACKER_FAPI ? TRACKER_NP1 : TRACKER_FAPI;
        hook.Reset();
        hook.changeTo = other;
        hook.changeAfterSteps = c.changeAfterSteps;
        fixture.Feed(TwoTones(index++, BLOCK, RATE));
        EXPECT_EQ(effect->tracker.load(), other) << "the change was not stored";
        ExpectOnlyTracker(c.blockTracker);

        // The following blocks run the new tracker, and NP1 again after a change between blocks.
        for (const int tracker : {other, c.blockTracker, other}) {
            effect->table->setProperty(effect, PROP_TRACKER, &tracker, 0);
            for (int b = 0; b < 2; ++b) {
                hook.Reset();
                fixture.Feed(TwoTones(index++, BLOCK, RATE));
                ExpectOnlyTracker(tracker);
            }
        }
        hook.effect = nullptr;
        effect->table->stop(effect);
    }
}

}  // namespace
