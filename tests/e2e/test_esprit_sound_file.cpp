#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// The README's second example: ESPRIT with the NP1 tracker on the right channel of a 44.1 kHz
// stereo recording whose right channel holds tones at 2100 Hz and 2250 Hz (the left one 440 Hz).
TEST(EspritSoundFile, PlacesOneLinePerToneInTheChosenSubband) {
    ScratchFolder scratch;
    const std::string wav = scratch.File("recording.wav");
    constexpr int RATE = 44100;
    constexpr int FRAMES = 4 * RATE;
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<short> frames(2 * static_cast<std::size_t>(FRAMES));
    for (int n = 0; n < FRAMES; ++n) {
        const double t = static_cast<double>(n) / RATE;
        frames[2 * n] =
            static_cast<short>(std::lround(0.3 * 32767 * std::sin(2 * std::numbers::pi * 440 * t)));
        frames[2 * n + 1] = static_cast<short>(
            std::lround(32767 * (0.35 * std::sin(2 * std::numbers::pi * 2100 * t) +
                                 0.25 * std::sin(2 * std::numbers::pi * 2250 * t))));
    }
    ASSERT_EQ(sf_writef_short(file, frames.data(), FRAMES), FRAMES);
    sf_close(file);

    const std::string png = scratch.File("esprit.png");
    const RunResult run = RunHost({wav, "--channel", "1", "--set", "Specral Estimation=ESPRIT",
                                   "--set", "Subspace Tracker Algorithm=NP1", "--set",
                                   "Decimator Factor=16", "--set", "Current Subband=1", "--set",
                                   "Normalize Output=ON", "--png", png, "--stats", "--no-progress"},
                                  scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("blocks: 87 of 2048 samples at 44100 Hz"), std::string::npos) << run.out;

    Picture picture;
    ASSERT_TRUE(DecodePng(png, picture));
    const PlotBorder border = FindPlotBorder(picture);
    ASSERT_TRUE(border.Found());
    const std::vector<int> peaks = TracePeaks(TraceTops(picture, border, RUNNING_TRACE_COLOUR));
    ASSERT_GE(peaks.size(), 2u);
    // Subband 1 of 16 at 44100 Hz: 1378.125 Hz to 2756.25 Hz, shown on an axis from 1300 to 2800.
    const AxisRange axis = LinearAxis(44100.0 / 32.0, 44100.0 / 16.0);
    ASSERT_EQ(axis.start, 1300.0);
    ASSERT_EQ(axis.end, 2800.0);
    double low = ColumnToValue(peaks[0], border, axis);
    double high = ColumnToValue(peaks[1], border, axis);
    if (low > high) std::swap(low, high);
    std::printf("lines at %.2f Hz and %.2f Hz\n", low, high);
    // One plot column spans about 3 Hz here.
    EXPECT_NEAR(low, 2100.0, 5.0);
    EXPECT_NEAR(high, 2250.0, 5.0);
}

}  // namespace
