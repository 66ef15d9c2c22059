#pragma once

// Shared setup of the line-estimator tests: the ESPRIT or PRONY buffers of one subband, allocated
// and released by the engine's own work-buffer operations, and small views of the tracker state.

#include <gtest/gtest.h>

#include <vector>

#include "estimation/engine_state.h"
#include "estimation/fapi_tracker.h"
#include "estimation/work_buffers.h"
#include "platform/linalg/linalg_threads.h"

struct LineEngine {
    EngineState engine;
    // A subband of n samples at fs Hz without a split tree (D = 1), full scale 1.
    LineEngine(int estimator, int n, int K, int tracker = TRACKER_FAPI, int pointCount = 64,
               double fs = 1500.0) {
        linalg_use_one_thread();  // as the effect does at load time
        engine.estimator = estimator;
        engine.tracker = tracker;
        engine.decimationFactor = 1;
        engine.stageCount = 0;
        engine.blockLength = n;
        engine.subbandLength = n;
        engine.sinusoidCount = K;
        engine.pointCount = pointCount;
        engine.subbandRate = fs;
        engine.subbandHigh = fs / 2;
        engine.fullScale = 1.0;
        AllocateWorkBuffers(engine);
    }
    ~LineEngine() { FreeWorkBuffers(engine); }
    LineEngine(const LineEngine&) = delete;
    LineEngine& operator=(const LineEngine&) = delete;
};

inline std::vector<double> Copy(const double* values, int count) {
    return std::vector<double>(values, values + count);
}

// The data window in order, oldest column first.
inline std::vector<double> LogicalWindow(const EngineState& engine, int n) {
    std::vector<double> window;
    for (int j = 0; j < n; ++j) {
        const double* column = DataWindowColumn(engine, n, j);
        window.insert(window.end(), column, column + n);
    }
    return window;
}

// W^T W = I for the n x K basis, to within tolerance.
inline void ExpectOrthonormalBasis(const EngineState& engine, int n, int K, double tolerance) {
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b) {
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += engine.basis[a * n + i] * engine.basis[b * n + i];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, tolerance) << a << "," << b;
        }
}
