#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <numeric>

#include "hostapp/input_signal.h"

namespace {

TEST(SignalSpec, ReadsSinesAndNoiseInOrder) {
    std::vector<SignalComponent> parts;
    std::string error;
    ASSERT_TRUE(ParseSignalSpec("sine:300:0.4,sine:320:0.4,noise:-40", parts, error)) << error;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].kind, SignalComponent::Kind::SINE);
    EXPECT_DOUBLE_EQ(parts[1].frequency, 320.0);
    EXPECT_DOUBLE_EQ(parts[1].amplitude, 0.4);
    EXPECT_EQ(parts[2].kind, SignalComponent::Kind::NOISE);
    EXPECT_NEAR(parts[2].amplitude, 0.01, 1e-15);
}

TEST(SignalSpec, RefusesMalformedParts) {
    for (const char* spec : {"", "sine:300", "sine:-1:0.5", "sine:a:0.5", "noise", "noise:loud",
                             "square:100:1", "sine:100:0.5,", "sine:100:0.5:3"}) {
        std::vector<SignalComponent> parts;
        std::string error;
        EXPECT_FALSE(ParseSignalSpec(spec, parts, error)) << spec;
        EXPECT_NE(error.find("--signal"), std::string::npos) << spec;
    }
}

TEST(Synthesis, SinesAreScaledToTheFormatAndRounded) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 1000.0, 0.5}};
    for (int bits : {16, 32}) {
        const SampleFormat format = SampleFormatOf(bits);
        const InputSignal signal = SynthesizeSignal(parts, 8000, 16, format);
        ASSERT_EQ(signal.samples.size(), 16u);
        EXPECT_EQ(signal.sampleRate, 8000);
        for (std::size_t n = 0; n < 16; ++n) {
            const double expected = std::round(
                0.5 * format.fullScale * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 8000));
            EXPECT_EQ(signal.samples[n], expected) << bits << " bits, sample " << n;
        }
        EXPECT_EQ(signal.samples[2],
                  std::round(0.5 * format.fullScale));  // the peak, 1/4 period in
    }
}

TEST(Synthesis, OverloadClipsToTheIntegerRange) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 2000.0, 2.0}};
    const InputSignal signal = SynthesizeSignal(parts, 8000, 4, SampleFormatOf(16));
    EXPECT_EQ(signal.samples[1], 32767.0);
    EXPECT_EQ(signal.samples[3], -32768.0);
}

TEST(Synthesis, NoiseHasItsRmsLevelAndIsTheSameEveryTime) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::NOISE, 0.0, 0.01}};
    const SampleFormat format = SampleFormatOf(32);
    const InputSignal a = SynthesizeSignal(parts, 48000, 48000, format);
    const InputSignal b = SynthesizeSignal(parts, 48000, 48000, format);
    EXPECT_EQ(a.samples, b.samples);
    const double meanSquare =
        std::inner_product(a.samples.begin(), a.samples.end(), a.samples.begin(), 0.0) /
        static_cast<double>(a.samples.size());
    EXPECT_NEAR(std::sqrt(meanSquare) / format.fullScale, 0.01, 0.0003);
    const double mean = std::accumulate(a.samples.begin(), a.samples.end(), 0.0) /
                        static_cast<double>(a.samples.size());
    EXPECT_LT(std::abs(mean) / format.fullScale, 0.0002);
}

class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ =
            std::filesystem::temp_directory_path() /
            ("hostapp_input_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Left channel counts up, right channel counts down.
        for (short n = 0; n < 1000; ++n) {
            const short frame[2] = {static_cast<short>(n * 30), static_cast<short>(-n * 30)};
            ASSERT_EQ(sf_writef_short(file, frame, 1), 1);
        }
        sf_close(file);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

TEST_F(SoundFileTest, ReadsTheChosenChannelWithItsOwnValuesAndRate) {
    InputSignal signal;
    std::string error;
    ASSERT_EQ(ReadSoundFile(path_, 1, 0.0, SampleFormatOf(16), signal, error), SoundFileError::NONE)
        << error;
    EXPECT_EQ(signal.sampleRate, 22050);
    ASSERT_EQ(signal.samples.size(), 1000u);
    EXPECT_EQ(signal.samples[0], 0.0);
    EXPECT_EQ(signal.samples[999], -29970.0);
}

TEST_F(SoundFileTest, ThirtyTwoBitHostScalesToItsFullScale) {
    InputSignal signal;
    std::string error;
    ASSERT_EQ(ReadSoundFile(path_, 0, 0.0, SampleFormatOf(32), signal, error),
              SoundFileError::NONE);
    EXPECT_EQ(signal.samples[1], std::round(30.0 / 32768.0 * 2147483520.0));
}

TEST_F(SoundFileTest, SecondsLimitWhatIsRead) {
    InputSignal signal;
    std::string error;
    ASSERT_EQ(ReadSoundFile(path_, 0, 0.01, SampleFormatOf(16), signal, error),
              SoundFileError::NONE);
    EXPECT_EQ(signal.samples.size(), 220u);
}

TEST_F(SoundFileTest, MissingChannelOrFileIsReported) {
    InputSignal signal;
    std::string error;
    EXPECT_EQ(ReadSoundFile(path_, 2, 0.0, SampleFormatOf(16), signal, error),
              SoundFileError::BAD_CHANNEL);
    EXPECT_NE(error.find("2 channel(s)"), std::string::npos) << error;
    EXPECT_EQ(ReadSoundFile(path_.string() + ".missing", 0, 0.0, SampleFormatOf(16), signal, error),
              SoundFileError::UNREADABLE);
    EXPECT_NE(error.find("cannot read sound file"), std::string::npos) << error;
}

}  // namespace
