// ESPRIT on whole blocks through the decimation tree, as the per-block processing drives it: 48 kHz
// 16-bit input, decimation factor 32, subband 0 (0 to 750 Hz), spectrum in sample units.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "estimation/esprit.h"
#include "estimation/subband_tree.h"
#include "estimation/work_buffers.h"
#include "platform/linalg/linalg_threads.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double SAMPLE_RATE = 48000.0;
constexpr double FULL_SCALE = 32768.0;
constexpr int DECIMATION = 32;

struct Tone {
    double frequency;
    double level;  // fraction of full scale
};

struct Input {
    std::vector<Tone> tones;
    double noiseDb = -400.0;  // RMS of white noise relative to full scale
    bool dither = false;      // -1, 0 or +1 LSB, uniformly
};

// The whole-band engine of the effect for subband 0, with the ESPRIT buffers.
struct EspritEngine : EngineState {
    EspritEngine(int blockLengthValue, int K, int trackerValue) {
        linalg_use_one_thread();
        blockLength = blockLengthValue;
        decimationFactor = DECIMATION;
        stageCount = 5;
        subbandLength = blockLengthValue / DECIMATION;
        subbandRate = SAMPLE_RATE / DECIMATION;
        subbandHigh = subbandRate / 2;
        sinusoidCount = K;
        estimator = ESTIMATOR_ESPRIT;
        tracker = trackerValue;
        fullScale = FULL_SCALE;
        InitQmfTaps(*this);
        CreateFilterTree(*this);
        AllocateWorkBuffers(*this);
        subbandBlock.resize(static_cast<std::size_t>(subbandLength));
    }
    ~EspritEngine() {
        FreeWorkBuffers(*this);
        DestroyFilterTree(*this);
    }
    EspritEngine(const EspritEngine&) = delete;
    EspritEngine& operator=(const EspritEngine&) = delete;

    // One host block: the low branch of every stage, then ESPRIT on subband 0 in full-scale units.
    void Process(const std::vector<double>& block) {
        const double* input = block.data();
        for (int s = 0; s < stageCount; ++s) {
            SubbandSplit(*this, s, 0, input, stageBuffers[s][0], stageBuffers[s][1]);
            input = stageBuffers[s][0];
        }
        for (int i = 0; i < subbandLength; ++i) subbandBlock[i] = input[i] / fullScale;
        EspritBlockSpectrum(*this, subbandBlock.data());
    }

    std::vector<double> subbandBlock;
};

// The line nearest to the tone's frequency lies within 0.1 Hz of it, at the tone's level within
// 2 %, and is drawn into the spectrum.
void ExpectLine(const EngineState& e, const Tone& tone) {
    const int K = e.sinusoidCount;
    int nearest = 0;
    for (int k = 1; k < K; ++k) {
        if (std::fabs(e.LineParams[k] - tone.frequency) <
            std::fabs(e.LineParams[nearest] - tone.frequency)) {
            nearest = k;
        }
    }
    const double level = tone.level * FULL_SCALE;
    EXPECT_NEAR(e.LineParams[nearest], tone.frequency, 0.1) << tone.frequency << " Hz";
    EXPECT_NEAR(e.LineParams[K + nearest] * FULL_SCALE, level, 0.02 * level)
        << tone.frequency << " Hz";
    const int bin =
        static_cast<int>(std::lround(2.0 * tone.frequency / e.subbandRate * e.pointCount));
    EXPECT_NEAR(*std::max_element(e.spectrum + bin - 1, e.spectrum + bin + 2), level, 0.02 * level)
        << tone.frequency << " Hz";
}

// Blocks of 16-bit samples (integers) of the input.
class Source {
public:
    Source(const Input& input, unsigned seed) : input_(input), rng_(seed) {}
    std::vector<double> Next(int length) {
        std::vector<double> block(static_cast<std::size_t>(length));
        std::normal_distribution<double> gauss(0.0, std::pow(10.0, input_.noiseDb / 20.0));
        std::uniform_int_distribution<int> lsb(-1, 1);
        for (double& sample : block) {
            double fraction = gauss(rng_);
            for (const Tone& tone : input_.tones)
                fraction += tone.level * std::sin(2.0 * PI * tone.frequency * t_ / SAMPLE_RATE);
            double value = std::clamp(std::round(fraction * FULL_SCALE), -32768.0, 32767.0);
            if (input_.dither) value = lsb(rng_);
            sample = value;
            ++t_;
        }
        return block;
    }

private:
    Input input_;
    std::mt19937 rng_;
    long t_ = 0;
};

// Near-silence and the first blocks of quiet tones: the tracker's start values dominate a tiny data
// power there, and its poles cluster well inside the unit circle, where a least-squares fit gave
// lines of up to millions of LSB. No block's spectrum may hold a bin above the case's bound.
TEST(EspritNearSilence, QuietInputDrawsNoLoudLines) {
    struct QuietCase {
        const char* name;
        Input input;
        double loudestBin;  // LSB
    };
    const QuietCase cases[] = {
        {"dither of one LSB", {{}, -400.0, true}, 4.0},
        {"noise at -90 dB", {{}, -90.0, false}, 16.0},
        // Lines of 33 LSB; while the tracker converges onto them their fit may be a few times
        // louder, but stays below one percent of full scale.
        {"tones at -60 dB", {{{300.0, 0.001}, {320.0, 0.001}}, -400.0, false}, 0.01 * FULL_SCALE},
    };
    const int blockLength = 2048;
    const int blocks = 60;
    for (const QuietCase& c : cases) {
        for (int tracker : {TRACKER_FAPI, TRACKER_NP1}) {
            for (unsigned seed : {1u, 2u, 3u}) {
                SCOPED_TRACE(std::string(c.name) + (tracker == TRACKER_FAPI ? ", FAPI" : ", NP1") +
                             ", seed " + std::to_string(seed));
                EspritEngine e(blockLength, 4, tracker);
                Source source(c.input, seed);
                double loudest = 0.0;
                int loudestBlock = 0;
                for (int b = 0; b < blocks; ++b) {
                    e.Process(source.Next(blockLength));
                    const double bin = *std::max_element(e.spectrum, e.spectrum + e.pointCount);
                    if (bin > loudest) {
                        loudest = bin;
                        loudestBlock = b;
                    }
                }
                EXPECT_LE(loudest, c.loudestBin) << "block " << loudestBlock;
                // Quiet tones are lines all the same once the tracker has found them.
                for (const Tone& tone : c.input.tones) ExpectLine(e, tone);
            }
        }
    }
}

// Ordinary inputs keep their lines: after two seconds every tone is a line within 0.1 Hz at its
// level within 2 %, for both trackers, K 4 and 8, and subband lengths 64, 128 and 448.
TEST(EspritNearSilence, TonesKeepTheirLines) {
    struct LineCase {
        const char* name;
        Input input;
        int blockLength, K;
    };
    const std::vector<Tone> demoTones = {{300.0, 0.4}, {320.0, 0.4}};
    const LineCase cases[] = {
        {"demo tones", {demoTones, -40.0, false}, 2048, 4},
        {"tones 10 Hz apart", {{{300.0, 0.4}, {310.0, 0.4}}, -40.0, false}, 2048, 4},
        {"one tone, K 4", {{{417.0, 0.3}}, -40.0, false}, 2048, 4},
        {"one tone, K 8", {{{417.0, 0.3}}, -40.0, false}, 2048, 8},
        {"demo tones, n 128", {demoTones, -40.0, false}, 4096, 4},
        {"demo tones, n 448", {demoTones, -40.0, false}, 14336, 4},
    };
    for (const LineCase& c : cases) {
        for (int tracker : {TRACKER_FAPI, TRACKER_NP1}) {
            SCOPED_TRACE(std::string(c.name) + (tracker == TRACKER_FAPI ? ", FAPI" : ", NP1"));
            EspritEngine e(c.blockLength, c.K, tracker);
            Source source(c.input, 7);
            const int blocks = static_cast<int>(2.0 * SAMPLE_RATE) / c.blockLength;
            for (int b = 0; b < blocks; ++b) e.Process(source.Next(c.blockLength));
            for (const Tone& tone : c.input.tones) ExpectLine(e, tone);
        }
    }
}

}  // namespace
