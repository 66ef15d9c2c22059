// A randomized host-protocol validator: loads the effect library and, from a seed, plays many
// random sequences of the host's calls against it (construction with odd block lengths and sample
// rates, declarations, every property index with boundary, out-of-range, non-finite and random
// values, guarded reads, Start, Stop, format changes, blocks of hostile samples, destruction),
// checking the protocol and the effect's invariants after every call. A failing sequence prints its
// seed and the command that replays it.
//
//   effect_validator --library FILE [--seed S] [--sequences N] [--fresh] [--concurrent]
//                    [--sequence-seed X] [--verbose]
//
// --fresh adds a seed taken from the clock (printed); --concurrent changes properties on the
// property thread while the processing thread runs blocks and the UI thread redraws.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "tests/validator/effect_invariants.h"
#include "tests/validator/validator_host.h"

namespace {

constexpr int kGuardBytes = 64;
constexpr unsigned char kGuardByte = 0xA5;
constexpr int kDeclaredCount = 23;

struct Options {
    std::string library;
    uint64_t seed = 1;
    int sequences = 100;
    bool fresh = false;
    bool concurrent = false;
    bool verbose = false;
    bool single = false;  // --sequence-seed: run exactly one sequence from its own seed
};

struct Totals {
    long sequences = 0;
    long calls = 0;
    long failedSequences = 0;
};

// Blocks that reached an estimator (not skipped for a bad length or a zero rate), by estimator,
// and how many of them were followed by the finite-spectrum check.
long estimatedBlocks[3] = {0, 0, 0};
long finiteChecks = 0;

// Value sizes the effect reads for each index (ints, doubles, bytes); others read nothing.
int ValueKind(int index) {
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 11:
    case 16:
    case 17:
    case 19: return 4;
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 23: return 8;
    case 10:
    case 15:
    case 24: return 1;
    default: return 0;
    }
}

class Sequence {
public:
    Sequence(ValidatorHost& host, uint64_t seed, bool verbose)
        : host_(host), random_(seed), verbose_(verbose) {}

    // Runs one sequence; returns its failures (empty when it passed).
    std::vector<std::string> Run(bool concurrent, long* calls);

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

    int32_t DrawBlockLength();
    int32_t DrawSampleRate();
    void DrawValue(int index, unsigned char* value);
    void DrawUnboundedValue(int index, unsigned char* value);
    bool SubbandLengthAffordable(int32_t blockLength, int32_t decimation);
    void FillBlock(int kind);

    void Call(const std::string& what);
    void CheckAfter(const std::string& what);
    void DoSetProperty();
    void DoGetProperty();
    void DoProcess();
    void DoRandomCall();
    void RunConcurrent();

    PlugIn& Effect() { return *static_cast<PlugIn*>(host_.effect()); }
    bool ProcessingAffordable();

    ValidatorHost& host_;
    std::mt19937_64 random_;
    bool verbose_;
    std::vector<std::string> failures_;
    std::vector<double> block_;
    long calls_ = 0;
    int cleanBlocks_ = 0;  // blocks of finite samples processed since the last hostile one
    int nonFiniteTrackerCalls_ = 0;  // consecutive checks that found the tracker state non-finite
};

int32_t Sequence::DrawBlockLength() {
    switch (Pick(6)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2 * Pick(500) + 3;   // odd
    case 3: return 1 << Pick(14);       // 1 .. 8192
    case 4: return 1 << (5 + Pick(7));  // 32 .. 2048, the common case
    default: return 256;
    }
}

int32_t Sequence::DrawSampleRate() {
    static const int32_t rates[] = {0, 8000, 11025, 22050, 44100, 48000, 96000, 192000};
    if (Chance(0.2)) return 8000 + Pick(184001);
    return rates[Pick(8)];
}

void Sequence::DrawValue(int index, unsigned char* value) {
    DrawUnboundedValue(index, value);
    // Orders above 512 take gigabytes and minutes per block; the exploration stays below.
    if (index == 0 || index == 1) {
        int32_t v;
        std::memcpy(&v, value, 4);
        if (v > 512 || v < -512) v %= 513;
        std::memcpy(value, &v, 4);
    }
}

void Sequence::DrawUnboundedValue(int index, unsigned char* value) {
    std::memset(value, 0, 16);
    const int kind = ValueKind(index);
    const DeclaredProperty* declared = nullptr;
    for (const DeclaredProperty& p : host_.declared()) {
        if (p.index == index) declared = &p;
    }
    if (Chance(0.1) || kind == 0) {  // random bytes
        for (int i = 0; i < 16; ++i) value[i] = static_cast<unsigned char>(Pick(256));
        return;
    }
    if (kind == 4 && declared != nullptr && !declared->choiceValues.empty() && Chance(0.6)) {
        // Mostly a listed choice, so that every estimator and tracker gets its share of blocks.
        const int32_t v = declared->choiceValues[static_cast<std::size_t>(
            Pick(static_cast<int>(declared->choiceValues.size())))];
        std::memcpy(value, &v, 4);
        return;
    }
    if (kind == 1) {
        value[0] = static_cast<unsigned char>(Chance(0.8) ? Pick(2) : Pick(256));
        return;
    }
    double lower = 0.0, upper = 0.0;
    if (declared != nullptr && declared->hasLimits) {
        lower = declared->lower;
        upper = declared->upper;
    } else if (declared != nullptr && !declared->choiceValues.empty()) {
        lower = 0;
        upper = static_cast<double>(declared->choiceValues.size() - 1);
    } else {
        static const double typical[][2] = {
            {2, 64}, {0, 64}, {0, 8192}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},   {0, 8192},
            {0, 1},  {0, 1},  {0, 2},    {},     {},     {},     {0, 1}, {1, 256}, {0, 255},
            {},      {0, 1},  {},        {},     {},     {0, 1}, {0, 1}};
        if (index >= 0 && index <= 24) {
            lower = typical[index][0];
            upper = typical[index][1];
        }
    }
    double chosen = 0.0;
    switch (Pick(kind == 8 ? 10 : 7)) {
    case 0: chosen = lower; break;
    case 1: chosen = upper; break;
    case 2: chosen = lower - 1; break;
    case 3: chosen = upper + 1; break;
    case 4: chosen = std::uniform_real_distribution<double>(lower, upper)(random_); break;
    case 5: chosen = -1; break;
    case 6:
        chosen = kind == 4 ? static_cast<double>(static_cast<int32_t>(random_())) : 1e300;
        break;
    case 7: chosen = std::numeric_limits<double>::quiet_NaN(); break;
    case 8: chosen = Chance(0.5) ? INFINITY : -INFINITY; break;
    default: chosen = -0.0; break;
    }
    if (kind == 4) {
        int32_t v = std::isfinite(chosen) && std::fabs(chosen) < 2147483647.0
                        ? static_cast<int32_t>(chosen)
                        : static_cast<int32_t>(random_());
        std::memcpy(value, &v, 4);
    } else {
        std::memcpy(value, &chosen, 8);
    }
}

void Sequence::FillBlock(int kind) {
    const PlugIn& e = Effect();
    const double fullScale = e.fullScale;
    block_.assign(static_cast<std::size_t>(std::max(0, e.hostBlockLength)), 0.0);
    std::normal_distribution<double> noise(0.0, fullScale * 0.1);
    for (std::size_t i = 0; i < block_.size(); ++i) {
        switch (kind) {
        case 0: block_[i] = 0.0; break;
        case 1: block_[i] = (i / 7) % 2 ? fullScale : -fullScale; break;
        case 2: block_[i] = Chance(0.05) ? std::numeric_limits<double>::quiet_NaN() : 1.0; break;
        case 3: block_[i] = i % 3 == 0 ? INFINITY : -INFINITY; break;
        case 4: block_[i] = 4.9e-324 * static_cast<double>(i % 5); break;
        case 5: block_[i] = noise(random_); break;
        default:
            block_[i] = 0.4 * fullScale *
                            (std::sin(0.0392 * static_cast<double>(i)) +
                             std::sin(0.0418 * static_cast<double>(i))) +
                        noise(random_) * 0.01;
            break;
        }
    }
}

void Sequence::CheckAfter(const std::string& what) {
    if (host_.processInsideBracket() != 0) {
        failures_.push_back(what + ": Process ran inside a reconfiguration bracket");
    }
    for (std::string& failure : host_.TakeFailures()) {
        failures_.push_back(what + ": " + failure);
    }
    for (std::string& broken : CheckEffectInvariants(Effect())) {
        failures_.push_back(what + ": " + broken);
    }
}

void Sequence::Call(const std::string& what) {
    ++calls_;
    if (verbose_) std::fprintf(stderr, "  %s\n", what.c_str());
    CheckAfter(what);
}

void Sequence::DoSetProperty() {
    const int index = Pick(33) - 2;
    unsigned char value[16];
    DrawValue(index, value);
    int32_t asInt;
    std::memcpy(&asInt, value, 4);
    const PlugIn& e = Effect();
    if ((index == 8 && !SubbandLengthAffordable(asInt, e.decimationFactor)) ||
        (index == 16 && !SubbandLengthAffordable(e.blockLength, asInt))) {
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "SetProperty(%d, bytes %02x%02x%02x%02x%02x%02x%02x%02x)",
                  index, value[0], value[1], value[2], value[3], value[4], value[5], value[6],
                  value[7]);
    host_.SetProperty(index, value);
    Call(text);
}

void Sequence::DoGetProperty() {
    const int index = Pick(33) - 2;
    // The bytes each index may write: its declared value size (4 for the undeclared ints 7 and 8),
    // nothing for an index outside the list.
    static const int valueSizes[25] = {4,    4,    4, 8, 8, 8,    8, 4,    4, 8,   1, 4, 1024,
                                       1024, 1024, 1, 4, 4, 1024, 4, 1024, 8, 512, 8, 1};
    const int allowed = index >= 0 && index <= 24 ? valueSizes[index] : 0;
    for (const DeclaredProperty& p : host_.declared()) {
        if (p.index == index && p.valueSize != allowed) {
            failures_.push_back("property " + std::to_string(index) + " declared with value size " +
                                std::to_string(p.valueSize));
        }
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kGuardBytes * 2 + 1024), kGuardByte);
    int32_t result = host_.GetProperty(index, buffer.data() + kGuardBytes);
    std::string what = "GetProperty(" + std::to_string(index) + ")";
    if (result != 0) failures_.push_back(what + " returned " + std::to_string(result));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const long offset = static_cast<long>(i) - kGuardBytes;
        if ((offset < 0 || offset >= allowed) && buffer[i] != kGuardByte) {
            failures_.push_back(what + " wrote byte " + std::to_string(offset) + " outside its " +
                                std::to_string(allowed) + "-byte value");
            break;
        }
    }
    Call(what);
}

// Whether the subband length a block length and a decimation factor give keeps the n x n tracker
// buffers within a few megabytes (n <= 1024); the factor is clamped as the effect clamps it.
bool Sequence::SubbandLengthAffordable(int32_t blockLength, int32_t decimation) {
    const long factor = std::clamp<long>(decimation, 1, 256);
    return blockLength / factor <= 1024;
}

// Whether a block of the current configuration can be processed in reasonable time: a full
// eigen-decomposition of order M, or a tracker over n samples with n-sized steps, is skipped when
// it is far beyond what a real-time configuration could use.
bool Sequence::ProcessingAffordable() {
    const PlugIn& e = Effect();
    const double M = e.matrixOrder, n = e.subbandLength, N = e.pointCount, K = e.sinusoidCount;
    switch (e.estimator) {
    case ESTIMATOR_MUSIC: return M * M * M + N * M * (M - K) < 2e8;
    case ESTIMATOR_ESPRIT: return n * n * (n + K) < 2e8;
    default: return n * K * K + K * K * K < 2e8;
    }
}

void Sequence::DoProcess() {
    int kind = Pick(7);
    if (Chance(0.6)) kind = 6;  // mostly tones, so the spectra have something to show
    FillBlock(kind);
    const bool finite = kind == 0 || kind == 1 || kind >= 4;
    const int blocks = 1 + Pick(6);
    if (!ProcessingAffordable()) return;
    for (int b = 0; b < blocks; ++b) host_.Process(block_.data());
    if (Chance(0.5)) host_.PumpMessages();
    Call("Process x" + std::to_string(blocks) + " of kind " + std::to_string(kind));

    PlugIn& e = Effect();
    const bool processes = e.badLength == 0 && e.sampleRate != 0;
    if (processes && e.estimator >= 0 && e.estimator <= 2) estimatedBlocks[e.estimator] += blocks;
    if (!finite) {
        cleanBlocks_ = 0;
        nonFiniteTrackerCalls_ = 0;
    } else if (processes) {
        cleanBlocks_ += blocks;
    }
    // Bad samples leave the split filters (64 taps a stage) and the estimator's window within a
    // few blocks; after that the smoothed spectrum must be finite again.
    const int flushBlocks = e.blockLength > 0 ? (128 * e.decimationFactor) / e.blockLength + 4 : 4;
    if (processes && cleanBlocks_ > flushBlocks && e.averageSpectrum != nullptr) {
        ++finiteChecks;
        // The trackers' state must recover too, or the lines stay blank for good. A tracker asked
        // for nearly as many lines as it has samples can lose its state to rounding on one step and
        // reset on the next, so only a state that stays non-finite over several calls fails.
        if (e.estimator == ESTIMATOR_ESPRIT && e.EspritMatrix != nullptr) {
            const long count = static_cast<long>(e.sinusoidCount) * e.sinusoidCount;
            bool finiteState = true;
            for (long i = 0; i < count && finiteState; ++i) {
                finiteState = std::isfinite(e.EspritMatrix[i]);
            }
            nonFiniteTrackerCalls_ = finiteState ? 0 : nonFiniteTrackerCalls_ + 1;
            if (nonFiniteTrackerCalls_ >= 3) {
                failures_.push_back("ESPRIT matrix of tracker " + std::to_string(e.tracker.load()) +
                                    " still non-finite after " + std::to_string(cleanBlocks_) +
                                    " finite blocks");
            }
        }
        for (int i = 0; i < e.pointCount; ++i) {
            if (!std::isfinite(e.averageSpectrum[i])) {
                failures_.push_back("smoothed spectrum point " + std::to_string(i) + " is " +
                                    std::to_string(e.averageSpectrum[i]) + " after " +
                                    std::to_string(cleanBlocks_) + " finite blocks");
                break;
            }
        }
    }
}

void Sequence::DoRandomCall() {
    switch (Pick(14)) {
    case 0:
    case 1:
    case 2:
    case 3: DoSetProperty(); break;
    case 4:
    case 5: DoGetProperty(); break;
    case 6:
        host_.Start();
        Call("Start");
        break;
    case 12:
    case 13: DoProcess(); break;
    case 7:
        host_.Stop();
        Call("Stop");
        break;
    case 8: {
        int32_t rate = DrawSampleRate();
        host_.SetSampleRate(rate);
        Call("SetSampleRate(" + std::to_string(rate) + ")");
        break;
    }
    case 9: {
        int32_t length = DrawBlockLength();
        if (!SubbandLengthAffordable(length, Effect().decimationFactor)) break;
        host_.SetBlockLength(length);
        Call("SetBlockLength(" + std::to_string(length) + ")");
        break;
    }
    case 10:
        host_.DeclareProperties();
        Call("DeclareProperties");
        break;
    default: DoProcess(); break;
    }
}

void Sequence::RunConcurrent() {
    FillBlock(6);
    if (!ProcessingAffordable()) return;
    std::atomic<bool> keepGoing{true};
    host_.Start();
    host_.StartProcessing(block_.data(), keepGoing);
    for (int i = 0; i < 30; ++i) {
        const int index = Pick(26);
        unsigned char value[16];
        DrawValue(index, value);
        host_.SetProperty(index, value);
        host_.PumpMessages();
        ++calls_;
        if (!ProcessingAffordable()) break;
    }
    keepGoing = false;
    host_.WaitProcessing();
    Call("concurrent property changes while processing");
}

std::vector<std::string> Sequence::Run(bool concurrent, long* calls) {
    host_.blockLength = DrawBlockLength();
    host_.sampleRate = DrawSampleRate();
    host_.sampleFormat = Chance(0.5) ? 2 : Pick(4);
    const EffectLibrary::Description description = host_.Describe();
    if (description.name != "Brontavelle" || description.typeCode != 75) {
        failures_.push_back("ZQVELTDefProps reports " + description.name + ", type " +
                            std::to_string(description.typeCode));
    }
    host_.Create();
    char header[96];
    std::snprintf(header, sizeof header, "LoadEffect (block %d, rate %d, format %d)",
                  host_.blockLength.load(), host_.sampleRate.load(), host_.sampleFormat.load());
    Call(header);
    if (Chance(0.9)) {
        host_.DeclareProperties();
        Call("DeclareProperties");
        if (host_.declared().size() != kDeclaredCount) {
            failures_.push_back("DeclareProperties declared " +
                                std::to_string(host_.declared().size()) + " properties");
        }
    }
    if (Chance(0.6)) {
        // A host restoring saved settings: an estimator and a tracker before anything else.
        const int32_t estimator = Pick(3), tracker = Pick(2);
        host_.SetProperty(11, &estimator);
        Call("SetProperty(11, " + std::to_string(estimator) + ")");
        host_.SetProperty(19, &tracker);
        Call("SetProperty(19, " + std::to_string(tracker) + ")");
    }
    if (concurrent) {
        RunConcurrent();
    } else {
        const int count = 10 + Pick(50);
        for (int i = 0; i < count && failures_.size() < 5; ++i) DoRandomCall();
    }
    if (Chance(0.5)) {
        host_.Stop();
        Call("Stop");
    }
    host_.PumpMessages();
    host_.Destroy();
    ++calls_;
    for (std::string& failure : host_.TakeFailures()) failures_.push_back("destroy: " + failure);
    *calls += calls_;
    return failures_;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "effect_validator: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--library")
            options->library = next("--library");
        else if (arg == "--seed")
            options->seed = std::strtoull(next("--seed"), nullptr, 10);
        else if (arg == "--sequences")
            options->sequences = std::atoi(next("--sequences"));
        else if (arg == "--fresh")
            options->fresh = true;
        else if (arg == "--concurrent")
            options->concurrent = true;
        else if (arg == "--verbose")
            options->verbose = true;
        else if (arg == "--sequence-seed") {
            options->seed = std::strtoull(next("--sequence-seed"), nullptr, 10);
            options->single = true;
        } else {
            std::fprintf(stderr, "effect_validator: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return !options->library.empty();
}

// One sequence seed from the run seed and the sequence number (splitmix64).
uint64_t SequenceSeed(uint64_t seed, long i) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: effect_validator --library FILE [--seed S] [--sequences N] [--fresh] "
                     "[--concurrent] [--verbose]\n");
        return 2;
    }
    if (options.single) options.sequences = 1;
    std::vector<uint64_t> seeds = {options.seed};
    if (options.fresh) {
        uint64_t fresh =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::printf("fresh seed %llu\n", static_cast<unsigned long long>(fresh));
        seeds = {fresh};
    }
    Totals totals;
    long processCalls = 0;
    try {
        ValidatorHost host(options.library);
        for (uint64_t seed : seeds) {
            for (long i = 0; i < options.sequences; ++i) {
                const uint64_t sequenceSeed = options.single ? seed : SequenceSeed(seed, i);
                Sequence sequence(host, sequenceSeed, options.verbose);
                std::vector<std::string> failures = sequence.Run(options.concurrent, &totals.calls);
                ++totals.sequences;
                if (!failures.empty()) {
                    ++totals.failedSequences;
                    std::printf(
                        "FAILED sequence %ld of seed %llu (replay: effect_validator "
                        "--library %s --sequence-seed %llu%s --verbose)\n",
                        i, static_cast<unsigned long long>(seed), options.library.c_str(),
                        static_cast<unsigned long long>(sequenceSeed),
                        options.concurrent ? " --concurrent" : "");
                    for (std::size_t f = 0; f < failures.size() && f < 8; ++f) {
                        std::printf("  %s\n", failures[f].c_str());
                    }
                }
            }
        }
        processCalls = host.processCalls();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "effect_validator: %s\n", error.what());
        return 1;
    }
    std::printf(
        "%ld sequences, %ld calls, %ld failed; blocks estimated: MUSIC %ld, ESPRIT %ld, "
        "PRONY %ld; finite-spectrum checks %ld\n",
        totals.sequences, totals.calls, totals.failedSequences, estimatedBlocks[0],
        estimatedBlocks[1], estimatedBlocks[2], finiteChecks);
    std::printf("Process calls %ld\n", processCalls);
    return totals.failedSequences == 0 ? 0 : 1;
}
