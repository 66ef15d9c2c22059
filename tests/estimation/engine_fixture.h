#pragma once

// A small engine for the estimation tests: settings, taps, tree and buffers built as the effect
// builds them, released in the matching order.

#include <vector>

#include "estimation/engine_state.h"
#include "estimation/subband_tree.h"
#include "estimation/work_buffers.h"

struct TestEngine : EngineState {
    TestEngine(int blockLengthValue, int stages, int estimatorValue = ESTIMATOR_MUSIC) {
        blockLength = blockLengthValue;
        stageCount = stages;
        decimationFactor = 1 << stages;
        subbandLength = blockLengthValue / decimationFactor;
        estimator = estimatorValue;
        InitQmfTaps(*this);
        CreateFilterTree(*this);
        AllocateWorkBuffers(*this);
    }
    ~TestEngine() {
        FreeWorkBuffers(*this);
        DestroyFilterTree(*this);
    }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Runs every split of one block, stage by stage, as the per-block processing does.
    void SplitBlock(const double* block) {
        for (int s = 0; s < stageCount; ++s) {
            for (int j = 0; j < (1 << s); ++j) {
                const double* input = s == 0 ? block : stageBuffers[s - 1][j];
                SubbandSplit(*this, s, j, input, stageBuffers[s][2 * j],
                             stageBuffers[s][2 * j + 1]);
            }
        }
    }

    // The first outLength samples of stage buffer [s][b].
    std::vector<double> Band(int s, int b) const {
        const double* buffer = stageBuffers[s][b];
        return std::vector<double>(buffer, buffer + filterTree[s].outLength);
    }
};
