/*
 * Checks that the host treats a sound file like any other input. One test writes a computed
 * two-tone signal as a WAV file, runs the host once on that file and once on its own synthesis of
 * the same tones, and compares the decoded pictures. The other writes a silent stereo file and
 * checks which channel numbers the host accepts. Each file must be complete and closed before the
 * host is started on it.
 */
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// Two tones as the host synthesises them: the sum of the sines in order, scaled to 16-bit full
// scale and rounded.
std::vector<short> TwoTones(int rate, int frames) {
    std::vector<short> samples(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        double fraction = 0.0;
        for (double frequency : {300.0, 320.0})
            fraction +=
                0.4 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate);
        // The two amplitudes of 0.4 add up to at most 0.8, so a sample stays within 26214 either
        // way and fits a short. A sum of 1.0 would give 32768, one more than a short holds.
        samples[static_cast<std::size_t>(n)] = static_cast<short>(std::round(fraction * 32768.0));
    }
    return samples;
}

bool WriteWav(const std::string& path, const std::vector<short>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    // Counts single samples, which equal frames here because the file has one channel. A short
    // write makes the function return false, but only after the file is closed.
    const sf_count_t written =
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size());
}

TEST(SoundFile, GivesTheSamePictureAsTheSameSyntheticSignal) {
    ScratchFolder scratch;
    const std::string wav = scratch.File("tones.wav");
    // 96000 frames at 48000 Hz last 2 s, matching the length and rate given to the synthetic run
    // below.
    ASSERT_TRUE(WriteWav(wav, TwoTones(48000, 96000), 48000));

    // Paced at the signal's rate, so that the chart takes every refresh as it comes and both runs
    // draw the same frames.
    const std::vector<std::string> settings = {"--set", "Normalize Output=ON", "--realtime",
                                               "--no-progress"};
    std::vector<std::string> fromFile = settings;
    fromFile.insert(fromFile.end(), {wav, "--png", scratch.File("file.png")});
    std::vector<std::string> synthetic = settings;
    synthetic.insert(synthetic.end(),
                     {"--signal", "sine:300:0.4,sine:320:0.4", "--seconds", "2", "--sample-rate",
                      "48000", "--png", scratch.File("synthetic.png")});
    const RunResult fileRun = RunHost(fromFile, scratch);
    ASSERT_EQ(fileRun.status, 0) << fileRun.err;
    EXPECT_NE(fileRun.out.find("tones.wav (channel 0, 48000 Hz)"), std::string::npos)
        << fileRun.out;
    const RunResult syntheticRun = RunHost(synthetic, scratch);
    ASSERT_EQ(syntheticRun.status, 0) << syntheticRun.err;

    Picture fromWav, fromSignal;
    ASSERT_TRUE(DecodePng(scratch.File("file.png"), fromWav));
    ASSERT_TRUE(DecodePng(scratch.File("synthetic.png"), fromSignal));
    // Equal sizes come first, since pictures of different shapes can hold equally many pixels.
    ASSERT_EQ(fromWav.width, fromSignal.width);
    ASSERT_EQ(fromWav.height, fromSignal.height);
    EXPECT_TRUE(fromWav.rgb == fromSignal.rgb) << "the two pictures differ";
    // And the picture is not an empty chart: the running trace is in it.
    const PlotBorder border = FindPlotBorder(fromWav);
    ASSERT_TRUE(border.Found());
    EXPECT_GE(TracePeaks(TraceTops(fromWav, border, RUNNING_TRACE_COLOUR)).size(), 1u);
}

TEST(SoundFile, ReadsTheChosenChannelOfAStereoFile) {
    ScratchFolder scratch;
    const std::string wav = scratch.File("stereo.wav");
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The channels are interleaved: 8000 frames of two samples each, one second of silence.
    std::vector<short> frames(2 * 8000, 0);
    ASSERT_EQ(sf_writef_short(file, frames.data(), 8000), 8000);
    sf_close(file);

    const RunResult second = RunHost({wav, "--channel", "1", "--no-progress"}, scratch);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("(channel 1, 8000 Hz)"), std::string::npos) << second.out;
    // Channels count from 0, so 2 is the first number past the end of a stereo file.
    const RunResult third = RunHost({wav, "--channel", "2"}, scratch);
    EXPECT_EQ(third.status, 2);
    EXPECT_NE(third.err.find("has 2 channel(s)"), std::string::npos) << third.err;
}

}  // namespace
