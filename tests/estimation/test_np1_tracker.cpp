// NP1 tracker: the weights of the window, when the ESPRIT solve runs, the square solve at
// K = n-1, and the ring-of-columns window against a plainly moving window.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "estimation/fapi_tracker.h"
#include "estimation/np1_tracker.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

std::vector<double> RandomSamples(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> samples(count);
    for (double& s : samples) s = gauss(rng);
    return samples;
}

// K = 1, n = 3: each step is w = C w / |C w| (up to sign) with C the sum of 0.99^(n-1-j) times the
// outer product of window column j: the oldest column weighs 0.99^2, the newest 1.
TEST(Np1Tracker, PowerStepUsesWindowWeights) {
    const int n = 3;
    LineEngine setup(ESTIMATOR_ESPRIT, n, 1, TRACKER_NP1);
    EngineState& e = setup.engine;
    const double vectors[4][n] = {
        {1.0, 2.0, 0.5}, {3.0, -1.0, 2.0}, {-0.5, 0.25, 4.0}, {2.0, 2.0, -1.0}};
    double window[n][n] = {};
    double w[n] = {1.0, 0.0, 0.0};
    for (const auto& x : vectors) {
        std::memmove(window[0], window[1], sizeof(double) * n * (n - 1));
        std::memcpy(window[n - 1], x, sizeof(double) * n);
        double cw[n] = {};
        for (int j = 0; j < n; ++j) {
            const double weight = std::pow(0.99, n - 1 - j);
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += window[j][i] * w[i];
            for (int i = 0; i < n; ++i) cw[i] += weight * window[j][i] * dot;
        }
        const double norm = std::sqrt(cw[0] * cw[0] + cw[1] * cw[1] + cw[2] * cw[2]);
        for (int i = 0; i < n; ++i) w[i] = cw[i] / norm;

        Np1TrackerStep(e, x, n, 1);
        const double sign = e.basis[0] * w[0] < 0.0 ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(sign * e.basis[i], w[i], 1e-14);
    }
}

// The counter starts at 1 with the effect: the first solve falls on the n-th data vector of the
// first block, never earlier, and then on the last vector of every block.
TEST(Np1Tracker, SolvesOnTheLastDataVectorOfEachBlock) {
    const int n = 8;
    const int K = 2;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K, TRACKER_NP1);
    EngineState& e = setup.engine;
    ASSERT_EQ(e.np1SolveCounter, 1);
    const std::vector<double> samples = RandomSamples(4 * n, 6);
    for (int block = 0; block < 3; ++block) {
        const std::vector<double> before = Copy(e.EspritMatrix, K * K);
        for (int i = 0; i < n; ++i) {
            Np1TrackerStep(e, samples.data() + block * n + i, n, K);
            if (i < n - 1) {
                ASSERT_EQ(Copy(e.EspritMatrix, K * K), before) << block << " " << i;
                ASSERT_EQ(e.np1SolveCounter, i + 2);
            }
        }
        EXPECT_NE(Copy(e.EspritMatrix, K * K), before) << block;
        EXPECT_EQ(e.np1SolveCounter, 1);
        // The solve is the least-squares ESPRIT matrix of the basis: its residual is orthogonal
        // to the columns of Wup.
        for (int a = 0; a < K; ++a)
            for (int c = 0; c < K; ++c) {
                double dot = 0.0;
                for (int r = 0; r + 1 < n; ++r) {
                    double residual = e.basis[c * n + r + 1];
                    for (int k = 0; k < K; ++k)
                        residual -= e.basis[k * n + r] * e.EspritMatrix[c * K + k];
                    dot += e.basis[a * n + r] * residual;
                }
                EXPECT_NEAR(dot, 0.0, 1e-12);
            }
    }
}

// K = n-1: Wup is square and the solve inverts it, so Wup Phi = Wdown holds exactly.
TEST(Np1Tracker, SquareSolveAtLargestK) {
    const int n = 5;
    const int K = n - 1;
    LineEngine setup(ESTIMATOR_ESPRIT, n, K, TRACKER_NP1);
    EngineState& e = setup.engine;
    const std::vector<double> samples = RandomSamples(3 * n, 7);
    for (int i = 0; i < n; ++i) Np1TrackerStep(e, samples.data() + i, n, K);
    ASSERT_EQ(e.np1SolveCounter, 1);
    for (int c = 0; c < K; ++c)
        for (int r = 0; r < n - 1; ++r) {
            double product = 0.0;
            for (int k = 0; k < K; ++k) product += e.basis[k * n + r] * e.EspritMatrix[c * K + k];
            EXPECT_NEAR(product, e.basis[c * n + r + 1], 1e-12) << r << "," << c;
        }
    ExpectOrthonormalBasis(e, n, K, 1e-14);
}

// The ring gives the same numbers as a moving window: `moving` is put into the moving layout
// before every step, and every result must agree bit for bit with the ring's.
TEST(Np1Tracker, RingWindowMatchesMovingWindowExactly) {
    const int n = 8;
    const int K = 3;
    LineEngine ringSetup(ESTIMATOR_ESPRIT, n, K, TRACKER_NP1);
    LineEngine movingSetup(ESTIMATOR_ESPRIT, n, K, TRACKER_NP1);
    EngineState& ring = ringSetup.engine;
    EngineState& moving = movingSetup.engine;
    const std::vector<double> samples = RandomSamples(120, 8);
    std::vector<double> reference(n * n, 0.0);
    for (int i = 0; i + n <= 120; ++i) {
        const std::vector<double> plain = LogicalWindow(moving, n);
        std::memcpy(moving.dataWindow, plain.data(), plain.size() * sizeof(double));
        moving.dataWindowStart = 0;

        Np1TrackerStep(ring, samples.data() + i, n, K);
        Np1TrackerStep(moving, samples.data() + i, n, K);
        std::memmove(reference.data(), reference.data() + n, n * (n - 1) * sizeof(double));
        std::memcpy(reference.data() + n * (n - 1), samples.data() + i, n * sizeof(double));
        ASSERT_EQ(LogicalWindow(ring, n), reference) << i;
        ASSERT_EQ(Copy(ring.basis, n * K), Copy(moving.basis, n * K)) << i;
        ASSERT_EQ(Copy(ring.EspritMatrix, K * K), Copy(moving.EspritMatrix, K * K)) << i;
    }
}

}  // namespace
