// The line estimators on non-finite data: no lines, and the process goes on. LAPACK's error
// handler stops the process when its balancing step meets a NaN, so these calls must never reach
// it with one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/prony.h"
#include "tests/estimation/engine_fixture.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

std::vector<double> Tone(int n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) x[t] = std::cos(0.7 * t) + 0.5 * std::cos(1.9 * t + 0.3);
    return x;
}

TEST(NonFiniteLines, EspritWithAPoisonedMatrixGivesNoLines) {
    for (double bad : {NaN, Inf, -Inf}) {
        TestEngine engine(2048, 5, ESTIMATOR_ESPRIT);  // n = 64
        const int K = engine.sinusoidCount;
        engine.EspritMatrix[K + 1] = bad;
        std::vector<double> x = Tone(engine.subbandLength);
        std::vector<double> params(3 * K, 7.0);
        EXPECT_EQ(
            EspritLineParameters(engine, K, x.data(), engine.subbandLength, params.data(), 1500.0),
            0);
        for (double p : params) EXPECT_EQ(p, 0.0);
    }
}

TEST(NonFiniteLines, PronyOfNonFiniteSamplesGivesNoLines) {
    for (double bad : {NaN, Inf, -Inf}) {
        TestEngine engine(2048, 5, ESTIMATOR_PRONY);
        const int K = engine.sinusoidCount;
        std::vector<double> x = Tone(engine.subbandLength);
        x[5] = bad;
        std::vector<double> params(3 * K, 7.0);
        EXPECT_EQ(
            PronyLineParameters(engine, x.data(), engine.subbandLength, K, params.data(), 1500.0),
            0);
        for (double p : params) EXPECT_EQ(p, 0.0);
    }
}

TEST(NonFiniteLines, PronyOfSamplesThatOverflowTheFitGivesNoLines) {
    // Finite samples near the largest double: the prediction fit overflows to non-finite
    // coefficients, which must not reach the root finder.
    TestEngine engine(2048, 5, ESTIMATOR_PRONY);
    const int K = engine.sinusoidCount;
    std::vector<double> x = Tone(engine.subbandLength);
    for (double& v : x) v *= 1e307;
    std::vector<double> params(3 * K, 7.0);
    const int lines =
        PronyLineParameters(engine, x.data(), engine.subbandLength, K, params.data(), 1500.0);
    EXPECT_GE(lines, 0);
    EXPECT_LE(lines, K);
    for (int i = 0; i < 3 * K; ++i) EXPECT_TRUE(std::isfinite(params[i]) || lines == 0) << i;
}

}  // namespace
