// Accuracy of the line estimators against independent computations: the trackers' subspace
// against the dominant singular / eigen vectors of the weighted data window, the ESPRIT matrix
// against a QR least-squares solve, line frequencies of tones through the first subband of the
// decimation tree, and the frequency spread against the Cramer-Rao bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/fapi_tracker.h"
#include "estimation/np1_tracker.h"
#include "estimation/prony.h"
#include "estimation/subband_tree.h"
#include "platform/linalg/lapack.h"
#include "tests/estimation/test_esprit_fixture.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double SUBBAND_RATE = 1500.0;  // 48000 Hz with D = 32

struct Tone {
    double frequency, amplitude, phase;
};

// Real tones at the subband rate plus white noise of the given standard deviation.
std::vector<double> Signal(const std::vector<Tone>& tones, int count, double noise,
                           std::mt19937& rng) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> samples(count);
    for (int t = 0; t < count; ++t) {
        double value = noise * gauss(rng);
        for (const Tone& tone : tones)
            value += tone.amplitude *
                     std::cos(2.0 * PI * tone.frequency / SUBBAND_RATE * t + tone.phase);
        samples[t] = value;
    }
    return samples;
}

// Noise deviation for a given SNR in dB of tones of unit amplitude (power 1/2 each).
double NoiseForSnr(double snrDb) { return std::sqrt(0.5 / std::pow(10.0, snrDb / 10.0)); }

// The window of the last n data vectors of `samples`, the newest being samples[last .. last+n-1],
// each column
// weighted by sqrt(0.99^(n-1-j)): its Gram matrix is the trackers' windowed covariance.
std::vector<double> WeightedWindow(const std::vector<double>& samples, int last, int n) {
    std::vector<double> window(n * n);
    for (int j = 0; j < n; ++j) {
        const double weight = std::sqrt(std::pow(0.99, n - 1 - j));
        for (int i = 0; i < n; ++i) window[j * n + i] = weight * samples[last - (n - 1) + j + i];
    }
    return window;
}

// Left singular vectors of an m x k matrix (dense SVD).
std::vector<double> LeftSingularVectors(std::vector<double> a, int m, int k) {
    std::vector<double> u(m * k), s(k), work(1);
    double vt = 0.0;
    int one = 1, lwork = -1, info = 0;
    dgesvd_("S", "N", &m, &k, a.data(), &m, s.data(), u.data(), &m, &vt, &one, work.data(), &lwork,
            &info, 1, 1);
    lwork = static_cast<int>(work[0]);
    work.resize(lwork);
    dgesvd_("S", "N", &m, &k, a.data(), &m, s.data(), u.data(), &m, &vt, &one, work.data(), &lwork,
            &info, 1, 1);
    EXPECT_EQ(info, 0);
    return u;
}

// Sine of the largest principal angle between the spans of the orthonormal n x K matrices q and
// u: the 2-norm of (I - u u^T) q.
double LargestAngleSine(const std::vector<double>& q, const std::vector<double>& u, int n, int K) {
    std::vector<double> residual(q);
    for (int c = 0; c < K; ++c)
        for (int k = 0; k < K; ++k) {
            double dot = 0.0;
            for (int i = 0; i < n; ++i) dot += u[k * n + i] * q[c * n + i];
            for (int i = 0; i < n; ++i) residual[c * n + i] -= dot * u[k * n + i];
        }
    std::vector<double> s(K), work(1);
    double unused = 0.0;
    int one = 1, lwork = -1, info = 0;
    dgesvd_("N", "N", &n, &K, residual.data(), &n, s.data(), &unused, &one, &unused, &one,
            work.data(), &lwork, &info, 1, 1);
    lwork = static_cast<int>(work[0]);
    work.resize(lwork);
    dgesvd_("N", "N", &n, &K, residual.data(), &n, s.data(), &unused, &one, &unused, &one,
            work.data(), &lwork, &info, 1, 1);
    return s[0];
}

// Eigenvectors of the K largest eigenvalues of the symmetric n x n matrix c (DSYEV).
std::vector<double> DominantEigenvectors(std::vector<double> c, int n, int K) {
    std::vector<double> eigenvalues(n), work(1);
    int lwork = -1, info = 0;
    dsyev_("V", "U", &n, c.data(), &n, eigenvalues.data(), work.data(), &lwork, &info, 1, 1);
    lwork = static_cast<int>(work[0]);
    work.resize(lwork);
    dsyev_("V", "U", &n, c.data(), &n, eigenvalues.data(), work.data(), &lwork, &info, 1, 1);
    EXPECT_EQ(info, 0);
    return std::vector<double>(c.end() - n * K, c.end());  // ascending: the last K columns
}

// Runs the caller's loop of the chosen tracker over the data vectors first..last of samples.
void Track(EngineState& e, const std::vector<double>& samples, int first, int last, int n, int K) {
    for (int i = first; i <= last; ++i) {
        const double* x = samples.data() + i;
        if (e.tracker == TRACKER_FAPI) {
            if (FapiTrackerStep(e, x, n, K)) FapiTrackerStep(e, x, n, K);
        } else {
            Np1TrackerStep(e, x, n, K);
        }
    }
}

// Two tones (K = 4 lines) at 40 dB SNR, n = 64: after eight blocks the tracked subspace is that of
// the K dominant singular vectors of the weighted window (SVD) or eigenvectors of its covariance
// (symmetric eigen-solver), and FAPI's ESPRIT matrix is the least-squares solution of
// Wup Phi = Wdown for its basis.
TEST(EspritAccuracy, TrackedSubspaceMatchesDenseDecomposition) {
    const int n = 64;
    const int K = 4;
    std::mt19937 rng(11);
    const std::vector<double> samples =
        Signal({{200.0, 1.0, 0.3}, {450.0, 1.0, 1.0}}, 9 * n + n, NoiseForSnr(40.0), rng);
    const int last = 8 * n - 1;  // data vector index: samples[last .. last+n-1]
    const std::vector<double> window = WeightedWindow(samples, last, n);
    const std::vector<double> singularVectors = LeftSingularVectors(window, n, n);

    // Covariance of the weighted window for the eigen-solver.
    std::vector<double> covariance(n * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                covariance[b * n + a] += window[j * n + a] * window[j * n + b];
    const std::vector<double> eigenvectors = DominantEigenvectors(covariance, n, K);

    for (int tracker : {TRACKER_FAPI, TRACKER_NP1}) {
        LineEngine setup(ESTIMATOR_ESPRIT, n, K, tracker, 2048, SUBBAND_RATE);
        EngineState& e = setup.engine;
        Track(e, samples, 0, last, n, K);
        const std::vector<double> basis(e.basis, e.basis + n * K);
        const std::vector<double> orthonormal = LeftSingularVectors(basis, n, K);
        const std::vector<double> dominant(singularVectors.begin(),
                                           singularVectors.begin() + n * K);
        const double sine =
            LargestAngleSine(orthonormal, tracker == TRACKER_FAPI ? dominant : eigenvectors, n, K);
        const double angle = std::asin(std::min(sine, 1.0));
        std::printf("tracker %d: largest principal angle %.2e rad\n", tracker, angle);
        EXPECT_LT(angle, 1e-3) << "tracker " << tracker;

        if (tracker != TRACKER_FAPI) continue;
        // (Wup^T Wup)^-1 Wup^T Wdown by a QR least-squares solve.
        int rows = n - 1;
        std::vector<double> up(rows * K), down(rows * K);
        for (int j = 0; j < K; ++j)
            for (int r = 0; r < rows; ++r) {
                up[j * rows + r] = basis[j * n + r];
                down[j * rows + r] = basis[j * n + r + 1];
            }
        int k = K, lwork = -1, info = 0;
        std::vector<double> work(1);
        dgels_("N", &rows, &k, &k, up.data(), &rows, down.data(), &rows, work.data(), &lwork, &info,
               1);
        lwork = static_cast<int>(work[0]);
        work.resize(lwork);
        dgels_("N", &rows, &k, &k, up.data(), &rows, down.data(), &rows, work.data(), &lwork, &info,
               1);
        ASSERT_EQ(info, 0);
        for (int j = 0; j < K; ++j)
            for (int i = 0; i < K; ++i)
                EXPECT_NEAR(e.EspritMatrix[j * K + i], down[j * rows + i], 1e-6) << i << "," << j;
    }
}

// Noiseless tones: ESPRIT gives back frequencies, amplitudes and the phases at the block start.
TEST(EspritAccuracy, NoiselessTonesGiveExactLines) {
    const int n = 64;
    const int K = 4;
    const int blocks = 16;
    const std::vector<Tone> tones = {{200.0, 1.0, 0.3}, {450.0, 0.5, 1.0}};
    std::mt19937 rng(1);
    const std::vector<double> samples = Signal(tones, blocks * n, 0.0, rng);
    struct Case {
        int tracker, blocks;
        double frequencyTolerance, amplitudeTolerance, phaseTolerance;
    };
    // FAPI converges more slowly, and on exactly noiseless data its residual energy rounds below
    // zero now and then (about once in a thousand steps), which resets it: it is read after ten
    // blocks, before the first such reset of this signal.
    for (const Case& c :
         {Case{TRACKER_FAPI, 10, 1e-4, 1e-4, 1e-4}, Case{TRACKER_NP1, 16, 1e-8, 1e-8, 1e-8}}) {
        LineEngine setup(ESTIMATOR_ESPRIT, n, K, c.tracker, 2048, SUBBAND_RATE);
        EngineState& e = setup.engine;
        for (int b = 0; b < c.blocks; ++b) EspritBlockSpectrum(e, samples.data() + b * n);
        const long blockStart = static_cast<long>(c.blocks - 1) * n;
        for (const Tone& tone : tones) {
            int found = -1;
            for (int k = 0; k < K; ++k)
                if (std::fabs(e.LineParams[k] - tone.frequency) < 0.01) found = k;
            ASSERT_GE(found, 0) << tone.frequency;
            EXPECT_NEAR(e.LineParams[found], tone.frequency, c.frequencyTolerance);
            EXPECT_NEAR(e.LineParams[K + found], tone.amplitude, c.amplitudeTolerance);
            const double phase = tone.phase + 2.0 * PI * tone.frequency / SUBBAND_RATE * blockStart;
            EXPECT_NEAR(std::remainder(e.LineParams[2 * K + found] - phase, 2.0 * PI), 0.0,
                        c.phaseTolerance);
        }
    }
}

// Two tones at 48000 Hz through the five stages of the decimation tree: ESPRIT (both trackers)
// and Prony find them in subband 0 within 0.5 Hz at 40 dB SNR, block length 2048 (n = 64).
TEST(EspritAccuracy, TonesInTheFirstSubband) {
    const int blockLength = 2048;
    const double rate = 48000.0;
    const std::vector<double> frequencies = {210.0, 480.0};
    struct Case {
        int estimator, tracker;
    };
    for (const Case& c : {Case{ESTIMATOR_ESPRIT, TRACKER_FAPI}, Case{ESTIMATOR_ESPRIT, TRACKER_NP1},
                          Case{ESTIMATOR_PRONY, TRACKER_FAPI}}) {
        EngineState e;
        e.estimator = c.estimator;
        e.tracker = c.tracker;
        e.blockLength = blockLength;
        e.decimationFactor = 32;
        e.stageCount = 5;
        e.subbandLength = blockLength / 32;
        e.subbandRate = rate / 32;
        e.sinusoidCount = 4;
        InitQmfTaps(e);
        CreateFilterTree(e);
        AllocateWorkBuffers(e);
        std::mt19937 rng(21);
        std::normal_distribution<double> gauss(0.0, NoiseForSnr(40.0));
        std::vector<double> block(blockLength);
        long t = 0;
        for (int b = 0; b < 10; ++b) {
            for (double& sample : block) {
                sample = gauss(rng);
                for (double f : frequencies)
                    sample += std::cos(2.0 * PI * f / rate * static_cast<double>(t));
                ++t;
            }
            const double* input = block.data();
            for (int s = 0; s < e.stageCount; ++s) {
                SubbandSplit(e, s, 0, input, e.stageBuffers[s][0], e.stageBuffers[s][1]);
                input = e.stageBuffers[s][0];
            }
            if (c.estimator == ESTIMATOR_ESPRIT) {
                EspritBlockSpectrum(e, input);
            } else {
                PronyBlockSpectrum(e, input);
            }
        }
        for (double f : frequencies) {
            double nearest = 1e9;
            for (int k = 0; k < 4; ++k) nearest = std::min(nearest, std::fabs(e.LineParams[k] - f));
            EXPECT_LT(nearest, 0.5)
                << "estimator " << c.estimator << " tracker " << c.tracker << " f " << f;
        }
        FreeWorkBuffers(e);
        DestroyFilterTree(e);
    }
}

// One tone at 20 dB SNR over 200 noise realisations: the spread of the frequency estimate against
// the Cramer-Rao bound for a real tone of unknown amplitude and phase in white noise,
// var(f) >= 12 fs^2 / ((2 pi)^2 SNR N (N^2 - 1)), with N = 2n-1 samples for the trackers' window
// and N = n for Prony's block.
TEST(EspritAccuracy, FrequencySpreadNearCramerRaoBound) {
    const int n = 64;
    const int K = 2;
    const int realisations = 200;
    const int settleBlocks = 6;
    const double f0 = 311.3;
    const double snr = 100.0;
    auto bound = [&](int samples) {
        const double N = samples;
        return SUBBAND_RATE * std::sqrt(12.0 / (4.0 * PI * PI * snr * N * (N * N - 1.0)));
    };
    struct Case {
        const char* name;
        int estimator, tracker, samples;
        double maxRatio;
    };
    for (const Case& c : {Case{"ESPRIT FAPI", ESTIMATOR_ESPRIT, TRACKER_FAPI, 2 * n - 1, 1.5},
                          Case{"ESPRIT NP1", ESTIMATOR_ESPRIT, TRACKER_NP1, 2 * n - 1, 1.5},
                          Case{"PRONY", ESTIMATOR_PRONY, TRACKER_FAPI, n, 4.5}}) {
        std::mt19937 rng(31);
        std::uniform_real_distribution<double> phase(-PI, PI);
        std::vector<double> estimates;
        for (int r = 0; r < realisations; ++r) {
            LineEngine setup(c.estimator, n, K, c.tracker, 2048, SUBBAND_RATE);
            EngineState& e = setup.engine;
            const std::vector<double> samples =
                Signal({{f0, 1.0, phase(rng)}}, settleBlocks * n, std::sqrt(0.5 / snr), rng);
            for (int b = 0; b < settleBlocks; ++b) {
                if (c.estimator == ESTIMATOR_ESPRIT) {
                    EspritBlockSpectrum(e, samples.data() + b * n);
                } else if (b == settleBlocks - 1) {
                    PronyBlockSpectrum(e, samples.data() + b * n);
                }
            }
            estimates.push_back(std::max(e.LineParams[0], e.LineParams[1]));
        }
        double mean = 0.0;
        for (double f : estimates) mean += f;
        mean /= realisations;
        double variance = 0.0;
        for (double f : estimates) variance += (f - mean) * (f - mean);
        const double spread = std::sqrt(variance / (realisations - 1));
        const double ratio = spread / bound(c.samples);
        std::printf("%s: mean %.4f Hz, std %.4f Hz, bound %.4f Hz, ratio %.2f\n", c.name, mean,
                    spread, bound(c.samples), ratio);
        EXPECT_LT(ratio, c.maxRatio) << c.name;
        EXPECT_GT(ratio, 0.7) << c.name;  // no estimator beats the bound by much over 200 runs
        EXPECT_LT(std::fabs(mean - f0), 3.0 * spread) << c.name;
    }
}

}  // namespace
