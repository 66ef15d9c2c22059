#include "estimation/subband_tree.h"

#include <cstdint>
#include <new>

#include "estimation/work_buffers.h"
#include "platform/vectorkit/vector_ops.h"

namespace {

constexpr int kTapCount = 64;

// Upper half of the symmetric 64-tap low-pass prototype, from the centre outwards: q[k] is
// h[32+k] and h[31-k].
constexpr double kQmfTaps[32] = {
    0.4572579,    0.142022,      -0.09608954,  -0.05544315,    0.05497444,   0.03133146,
    -0.03844987,  -0.01983016,   0.02912872,   0.01306204,     -0.02292564,  -0.008630004,
    0.01835077,   0.005559824,   -0.01477212,  -0.003382441,   0.0118655,    0.001816576,
    -0.009445686, -0.0007081612, 0.007416155,  -0.00005760834, -0.005704768, 0.0005511253,
    0.004262906,  -0.0008447482, -0.003064472, 0.0009834275,   0.002074592,  -0.001019671,
    -0.001257778, 0.001079806,
};

int BranchCount(int stage) { return 1 << stage; }

void ReleaseFilter(fir_filter_state*& state) {
    fir_filter_free(state);
    state = nullptr;
}

}  // namespace

void InitQmfTaps(EngineState& engine) {
    for (int k = 0; k < 32; ++k) engine.lowpassTaps[32 + k] = kQmfTaps[k];
    for (int k = 0; k < 32; ++k) engine.lowpassTaps[k] = engine.lowpassTaps[63 - k];
    for (int i = 0; i < kTapCount; ++i) {
        engine.highpassTaps[i] = (i % 2 == 0) ? engine.lowpassTaps[i] : -engine.lowpassTaps[i];
    }
}

void CreateFilterTree(EngineState& engine) {
    // A filter state that cannot be made leaves the whole tree absent.
    AllocateGroup(engine, BUFFERS_FILTER_TREE, DestroyFilterTree, [&engine] {
        const int stages = engine.stageCount > 0 ? engine.stageCount : 0;
        engine.filterTree = NewZeroedArray<FilterStage>(stages);
        for (int s = 0; s < stages; ++s) {
            FilterStage& stage = engine.filterTree[s];
            stage.outLength = engine.blockLength / (2 * BranchCount(s));
            stage.pairs = NewZeroedArray<FirPair>(BranchCount(s));
            for (int j = 0; j < BranchCount(s); ++j) {
                FirPair& pair = stage.pairs[j];
                if (fir_filter_create_pair(&pair.low, &pair.high, engine.lowpassTaps,
                                           engine.highpassTaps, kTapCount, nullptr) != VECTOR_OK) {
                    throw std::bad_alloc();
                }
            }
        }
    });
}

void DestroyFilterTree(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_FILTER_TREE;
    if (engine.filterTree == nullptr) return;
    for (int s = 0; s < engine.stageCount; ++s) {
        FilterStage& stage = engine.filterTree[s];
        if (stage.pairs == nullptr) continue;
        for (int j = 0; j < BranchCount(s); ++j) {
            ReleaseFilter(stage.pairs[j].low);
            ReleaseFilter(stage.pairs[j].high);
        }
        delete[] stage.pairs;
        stage.pairs = nullptr;
    }
    delete[] engine.filterTree;
    engine.filterTree = nullptr;
}

namespace {

// Samples per branch output of stage s: from the tree when it is built, else from the block length
// (the same value the tree would hold).
int StageOutLength(const EngineState& engine, int stage) {
    if (engine.filterTree != nullptr) return engine.filterTree[stage].outLength;
    return engine.blockLength / (2 * BranchCount(stage));
}

// The pointer arrays start null, so a release after a failure part-way frees what was made.
void AllocStageArrays(EngineState& engine) {
    if (engine.stageCount <= 0) {
        engine.stageBuffers = NewZeroedArray<double**>(1);
        engine.stageBuffers[0] = NewZeroedArray<double*>(1);
        engine.stageBuffers[0][0] = NewZeroedArray<double>(engine.subbandLength);
        return;
    }
    engine.stageBuffers = NewZeroedArray<double**>(engine.stageCount);
    for (int s = 0; s < engine.stageCount; ++s) {
        const int bufferCount = 2 * BranchCount(s);
        const std::int64_t length = 2 * static_cast<std::int64_t>(StageOutLength(engine, s));
        engine.stageBuffers[s] = NewZeroedArray<double*>(bufferCount);
        for (int b = 0; b < bufferCount; ++b) {
            engine.stageBuffers[s][b] = NewZeroedArray<double>(length);
        }
    }
}

void FreeStageArrays(EngineState& engine) {
    if (engine.stageBuffers == nullptr) return;
    const int entries = engine.stageCount > 0 ? engine.stageCount : 1;
    for (int s = 0; s < entries; ++s) {
        double** entry = engine.stageBuffers[s];
        if (entry == nullptr) continue;
        const int bufferCount = engine.stageCount > 0 ? 2 * BranchCount(s) : 1;
        for (int b = 0; b < bufferCount; ++b) {
            delete[] entry[b];
            entry[b] = nullptr;
        }
        delete[] entry;
        engine.stageBuffers[s] = nullptr;
    }
    delete[] engine.stageBuffers;
    engine.stageBuffers = nullptr;
}

}  // namespace

void AllocStageBuffers(EngineState& engine) {
    AllocateGroup(engine, BUFFERS_STAGE, FreeStageBuffers, [&engine] {
        AllocStageArrays(engine);
        AllocSubbandLengthBuffers(engine);
    });
}

void FreeStageBuffers(EngineState& engine) {
    engine.absentBufferGroups &= ~BUFFERS_STAGE;
    FreeStageArrays(engine);
    FreeSubbandLengthBuffers(engine);
}

void SubbandSplit(EngineState& engine, int stage, int branch, const double* input, double* lowOut,
                  double* highOut) {
    if (engine.filterTree == nullptr || stage < 0 || stage >= engine.stageCount || branch < 0 ||
        branch >= BranchCount(stage)) {
        return;
    }
    const FilterStage& filterStage = engine.filterTree[stage];
    const int outLength = filterStage.outLength;
    if (filterStage.pairs == nullptr || outLength <= 0) return;
    const FirPair& pair = filterStage.pairs[branch];
    // Only the kept (even) outputs of the two filters are computed; the low and the high filter
    // share their even and odd partial sums. The kept high band alternates in sign, which shifts it
    // by half its rate: natural frequency order, sign +1 first.
    fir_filter_run_decimated_pair(input, lowOut, highOut, 2 * outLength, pair.low, pair.high, 1);
}
