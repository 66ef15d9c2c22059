#include <sndfile.h>

#include <limits>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// A mono float WAV of the given samples at `rate`, made as a user's tool might make it.
bool WriteFloatWav(const std::string& path, const std::vector<double>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t written =
        sf_write_double(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size());
}

// Samples a float file holds that the host's integer units cannot: non-finite ones go in as
// silence, ones beyond full scale are clipped, and one line at the end of the run says how many
// of each and when the first came. An ordinary float file gets no line.
TEST(SampleRepairs, FloatFileSamplesTheHostChangedAreCountedOnce) {
    constexpr int RATE = 8000;
    const double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> specials;  // sample index, value
        std::string line;                              // empty: no line
    };
    const std::vector<Case> cases = {
        {"ordinary", {}, ""},
        {"mixed",
         {{2000, std::numeric_limits<double>::quiet_NaN()},
          {2001, INF},
          {2002, -INF},
          {4000, 1e30},
          {4001, -1e30},
          {4002, 1.5}},
         "tamvero-host: warning: the input's samples needed changes: 3 samples not finite (NaN or "
         "infinite) passed as silence, the first at 0.25 s (sample 2000); 3 samples beyond full "
         "scale clipped to the 16-bit range, the first at 0.5 s (sample 4000)\n"},
        {"clipped only",
         {{800, 2.0}},
         "tamvero-host: warning: the input's samples needed changes: 1 sample beyond full scale "
         "clipped to the 16-bit range, the first at 0.1 s (sample 800)\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        // 0.6 s of a tone at 0.4 of full scale, then the special values.
        std::vector<double> samples(static_cast<std::size_t>(RATE * 6 / 10));
        for (std::size_t n = 0; n < samples.size(); ++n)
            samples[n] = 0.4 * std::sin(2.0 * 3.141592653589793 * 300.0 * n / RATE);
        for (const auto& [index, value] : c.specials)
            samples[static_cast<std::size_t>(index)] = value;
        const std::string wav = scratch.File("float.wav");
        ASSERT_TRUE(WriteFloatWav(wav, samples, RATE));
        const RunResult run = RunHost({wav, "--block-length", "256", "--no-progress"}, scratch);
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_EQ(run.err, c.line) << c.name;
    }
}

// A tone at or above half the sample rate is another tone once sampled: the host says which.
TEST(SignalMessages, ToneAtOrAboveHalfTheRateIsWarnedOf) {
    struct Case {
        std::string signal;
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {"sine:30000:0.4",
         "tamvero-host: warning: --signal: the sine at 30000 Hz is at or above half the sample "
         "rate (24000 Hz): sampled at 48000 Hz it shows as a tone at 18000 Hz\n"},
        {"sine:300:0.4,sine:24000:0.1",
         "tamvero-host: warning: --signal: the sine at 24000 Hz is at or above half the sample "
         "rate (24000 Hz): sampled at 48000 Hz it is 0 in every sample\n"},
        {"sine:23999:0.4,noise:-40", ""},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const RunResult run =
            RunHost({"--signal", c.signal, "--seconds", "0.3", "--no-progress"}, scratch);
        ASSERT_EQ(run.status, 0) << c.signal << "\n" << run.err;
        EXPECT_EQ(run.err, c.warning) << c.signal;
    }
}

}  // namespace
