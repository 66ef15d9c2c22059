#pragma once

#include "estimation/engine_state.h"

// The subband decimation tree: S stages of two-band QMF splits (64-tap low-pass h and high-pass
// g[i] = (-1)^i h[i]), even samples kept, the high band modulated back to natural order.
// Stage s, branch j reads stageBuffers[s-1][j] (stage 0: the host block) and writes
// stageBuffers[s][2j] (low) and stageBuffers[s][2j+1] (high). Leaves are stageBuffers[S-1][c].

// Fills lowpassTaps and highpassTaps from the 32-entry prototype half.
void InitQmfTaps(EngineState& engine);
// Builds filterTree for the current stageCount and blockLength with zero delay lines; when a part of
// it cannot be allocated, the tree is left null and marked absent (BUFFERS_FILTER_TREE).
void CreateFilterTree(EngineState& engine);
// Releases every filter state of the tree; stageCount must still be the value it was built with.
void DestroyFilterTree(EngineState& engine);
// Builds stageBuffers, then the subband-length estimator buffers (see work_buffers.h); as one group
// (BUFFERS_STAGE), whole or absent.
void AllocStageBuffers(EngineState& engine);
// Releases stageBuffers and the subband-length estimator buffers.
void FreeStageBuffers(EngineState& engine);
// One split of branch j of stage s: input holds 2*outLength_s samples; each output at least
// 2*outLength_s doubles; on return the first outLength_s doubles of each are the decimated band
// (only the kept outputs are computed; the rest of each buffer is left as it was). A stage or
// branch outside the built tree is ignored.
void SubbandSplit(EngineState& engine, int stage, int branch, const double* input, double* lowOut,
                  double* highOut);
