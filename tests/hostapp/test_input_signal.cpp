/*
 * Checks how input for the host is made: a text spec is parsed into components, a synthetic stream
 * or a sound file delivers them as samples, and each sample is converted from a fraction of full
 * scale to the host's integer codes, held in doubles. Streams are read block by block until
 * ReadBlock returns 0, and they keep their position, their count of repaired samples and their
 * error between calls. The expected values are mostly exact, so a change in rounding, clipping or
 * sample order shows up at once. Sound files are written with libsndfile into the temporary folder
 * and read back through the code under test.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <limits>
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
    // Noise is given in decibels relative to full scale: 10^(-40/20) = 0.01. The small tolerance
    // allows for the rounding of the power.
    EXPECT_NEAR(parts[2].amplitude, 0.01, 1e-15);
}

TEST(SignalSpec, RefusesMalformedParts) {
    // The list covers a missing field, a negative and a non-numeric frequency, a level that is no
    // number, an unknown kind, a field too many, and an empty part at the end, at the start and in
    // the middle.
    for (const char* spec :
         {"", "sine:300", "sine:-1:0.5", "sine:a:0.5", "noise", "noise:loud", "square:100:1",
          "sine:100:0.5,", ",sine:100:0.5", "sine:100:0.5,,noise:-40", "sine:100:0.5:3"}) {
        std::vector<SignalComponent> parts;
        std::string error;
        EXPECT_FALSE(ParseSignalSpec(spec, parts, error)) << spec;
        EXPECT_NE(error.find("--signal"), std::string::npos) << spec;
    }
    // A stray comma is named as such, not as a spec without parts.
    std::vector<SignalComponent> parts;
    std::string error;
    EXPECT_FALSE(ParseSignalSpec("sine:300:0.4,", parts, error));
    EXPECT_NE(error.find("has an empty part"), std::string::npos) << error;
}

// All the samples of a stream, read in blocks of blockLength.
std::vector<double> ReadAll(SampleStream& stream, std::size_t blockLength) {
    std::vector<double> samples;
    std::vector<double> block(blockLength);
    // Only the count returned is appended, so the zeros that fill up a short last block do not get
    // into the result. A return of 0 ends the loop.
    while (const std::size_t got = stream.ReadBlock(block.data(), block.size()))
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(got));
    return samples;
}

TEST(Synthesis, SinesAreScaledToTheFormatAndRounded) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 1000.0, 0.5}};
    for (int bits : {16, 32}) {
        const SampleFormat format = SampleFormatOf(bits);
        const auto stream = MakeSyntheticStream(parts, 8000, 16, format);
        EXPECT_EQ(stream->SampleRate(), 8000);
        EXPECT_EQ(stream->FrameCount(), 16u);
        const std::vector<double> samples = ReadAll(*stream, 16);
        ASSERT_EQ(samples.size(), 16u);
        for (std::size_t n = 0; n < 16; ++n) {
            // At 1000 Hz and 8000 samples per second a period is 8 samples, so the 16 samples hold
            // two. The comparison below is exact, which works because the expected value is
            // rounded to a whole code as well.
            const double expected = std::round(
                0.5 * format.fullScale * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 8000));
            EXPECT_EQ(samples[n], expected) << bits << " bits, sample " << n;
        }
        // Sample 2 is at sin(pi/2) = 1, so with 16 bits it is 0.5 * 32768 = 16384.
        EXPECT_EQ(samples[2], std::round(0.5 * format.fullScale));  // the peak, 1/4 period in
    }
}

TEST(Synthesis, OverloadClipsToTheIntegerRange) {
    // Four samples make one period, at 0, 2, 0 and -2 times full scale. The peaks would be 65536
    // and -65536 in 16 bits and stop at the ends of the range, which are not symmetric.
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 2000.0, 2.0}};
    const std::vector<double> samples =
        ReadAll(*MakeSyntheticStream(parts, 8000, 4, SampleFormatOf(16)), 4);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[1], 32767.0);
    EXPECT_EQ(samples[3], -32768.0);
}

// What the conversion does to each kind of sample, at both formats: a non-finite sample carries
// no value and becomes 0; only a sample beyond full scale that leaves the code range is clipped.
TEST(Conversion, NonFiniteIsSilenceAndOnlyOverloadsCountAsClipped) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // The sample goes in as a fraction of full scale; units is the exact code expected back.
        int bits;
        double fraction;
        double units;
        SampleChange change;
    };
    // The 32-bit full scale is 2147483520, which is 127 below the highest code 2147483647. A
    // sample slightly above 1.0 therefore still fits: 1.00000001 gives 2147483541. With 16 bits
    // full scale is 32768, one above the highest code, so 1.0 itself loses one unit and is still
    // not counted as clipped. At the lower end -1.00001 gives -32768.33, which rounds to a valid
    // code, while -1.0001 gives -32771.3 and is clipped.
    const Case cases[] = {
        {16, NAN_VALUE, 0.0, SampleChange::NOT_FINITE},
        {16, INF, 0.0, SampleChange::NOT_FINITE},
        {16, -INF, 0.0, SampleChange::NOT_FINITE},
        {32, NAN_VALUE, 0.0, SampleChange::NOT_FINITE},
        {16, 0.5, 16384.0, SampleChange::NONE},
        {16, -1.0, -32768.0, SampleChange::NONE},
        {16, 1.0, 32767.0, SampleChange::NONE},  // full scale itself: the format's asymmetry
        {16, 1.0001, 32767.0, SampleChange::CLIPPED},
        {16, -1.0001, -32768.0, SampleChange::CLIPPED},
        {16, -1.00001, -32768.0, SampleChange::NONE},  // rounds onto the lowest code
        {16, 1e30, 32767.0, SampleChange::CLIPPED},
        {16, -1e30, -32768.0, SampleChange::CLIPPED},
        {32, 1.0, 2147483520.0, SampleChange::NONE},
        {32, 1.00000001, 2147483541.0, SampleChange::NONE},  // beyond full scale, within the codes
        {32, 1.0001, 2147483647.0, SampleChange::CLIPPED},
        {32, -1e30, -2147483648.0, SampleChange::CLIPPED},
    };
    for (const Case& c : cases) {
        SampleChange change = SampleChange::NONE;
        const double units = ToHostUnits(c.fraction, SampleFormatOf(c.bits), change);
        // Exact comparison also works for the NaN cases, as their expected result is 0 and not
        // NaN.
        EXPECT_EQ(units, c.units) << c.bits << " bits, " << c.fraction;
        EXPECT_EQ(change, c.change) << c.bits << " bits, " << c.fraction;
    }
}

TEST(Conversion, RepairsAreCountedWithTheFirstOfEachAndSaidInOneLine) {
    SampleRepairs repairs;
    EXPECT_EQ(DescribeRepairs(repairs, 8000, SampleFormatOf(16)), "");
    // An unchanged sample must leave no trace. Were it noted, index 0 would take the place of the
    // real first positions.
    repairs.Note(SampleChange::NONE, 0);
    repairs.Note(SampleChange::CLIPPED, 4000);
    repairs.Note(SampleChange::NOT_FINITE, 6000);
    // A later clipped sample raises the count but leaves firstClipped at 4000.
    repairs.Note(SampleChange::CLIPPED, 7000);
    EXPECT_EQ(repairs.nonFinite, 1u);
    EXPECT_EQ(repairs.firstNonFinite, 6000u);
    EXPECT_EQ(repairs.clipped, 2u);
    EXPECT_EQ(repairs.firstClipped, 4000u);
    // The times are index over rate: 6000 / 8000 = 0.75 s and 4000 / 8000 = 0.5 s. Non-finite
    // samples are named first although the clipped one came earlier, and the noun follows the
    // count, "1 sample" but "2 samples".
    EXPECT_EQ(DescribeRepairs(repairs, 8000, SampleFormatOf(16)),
              "the input's samples needed changes: 1 sample not finite (NaN or infinite) passed "
              "as silence, the first at 0.75 s (sample 6000); 2 samples beyond full scale clipped "
              "to the 16-bit range, the first at 0.5 s (sample 4000)");
}

TEST(Synthesis, OverloadIsCountedAsClipped) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 2000.0, 2.0}};
    const auto stream = MakeSyntheticStream(parts, 8000, 8, SampleFormatOf(16));
    // Read for its side effect on the stream's counters. Blocks of 3 cut the 8 samples into 3, 3
    // and 2, so the count has to carry on from block to block.
    ReadAll(*stream, 3);
    // Samples 1, 3, 5 and 7 are the peaks at +-2; 0, 2, 4 and 6 are 0.
    EXPECT_EQ(stream->Repairs().clipped, 4u);
    EXPECT_EQ(stream->Repairs().firstClipped, 1u);
    EXPECT_EQ(stream->Repairs().nonFinite, 0u);
}

// A sine at or above half the sample rate is another tone once sampled, or none at all.
TEST(SignalSpec, TonesAtOrAboveHalfTheRateAreWarnedOf) {
    struct Case {
        double frequency;
        int rate;
        const char* warning;  // empty: none
    };
    // The tone heard lies at the distance from the frequency to the nearest multiple of the rate:
    // 48000 - 30000 = 18000, 50100 - 48000 = 2100, 1000 - 600 = 400. At exactly half the rate, or
    // at a multiple of it, each sample falls on a zero crossing. 23999 is just below the limit and
    // needs no warning.
    const Case cases[] = {
        {23999.0, 48000, ""},
        {30000.0, 48000,
         "--signal: the sine at 30000 Hz is at or above half the sample rate (24000 Hz): sampled "
         "at 48000 Hz it shows as a tone at 18000 Hz"},
        {24000.0, 48000, "it is 0 in every sample"},
        {96000.0, 48000, "it is 0 in every sample"},
        {50100.0, 48000, "shows as a tone at 2100 Hz"},
        {600.0, 1000, "shows as a tone at 400 Hz"},
    };
    for (const Case& c : cases) {
        // The noise part is there to show that it draws no warning of its own: the count below
        // stays at one.
        const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, c.frequency, 0.4},
                                                    {SignalComponent::Kind::NOISE, 0.0, 0.01}};
        const std::vector<std::string> warnings = SignalWarnings(parts, c.rate);
        // Handled apart because a search for an empty string succeeds in any text and would prove
        // nothing.
        if (std::string(c.warning).empty()) {
            EXPECT_TRUE(warnings.empty()) << c.frequency;
        } else {
            ASSERT_EQ(warnings.size(), 1u) << c.frequency;
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

TEST(Synthesis, NoiseHasItsRmsLevelAndIsTheSameEveryTime) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::NOISE, 0.0, 0.01}};
    const SampleFormat format = SampleFormatOf(32);
    // Two streams built separately, so equal results mean that the noise starts from the same
    // state each time and shares none between streams.
    const std::vector<double> a = ReadAll(*MakeSyntheticStream(parts, 48000, 48000, format), 2048);
    const std::vector<double> b = ReadAll(*MakeSyntheticStream(parts, 48000, 48000, format), 2048);
    ASSERT_EQ(a.size(), 48000u);
    EXPECT_EQ(a, b);
    // The mean of the squares. Its root, divided by full scale, is the RMS level, allowed to be
    // off by 3 percent of 0.01.
    const double meanSquare =
        std::inner_product(a.begin(), a.end(), a.begin(), 0.0) / static_cast<double>(a.size());
    EXPECT_NEAR(std::sqrt(meanSquare) / format.fullScale, 0.01, 0.0003);
    const double mean = std::accumulate(a.begin(), a.end(), 0.0) / static_cast<double>(a.size());
    // The mean of 48000 independent values at this level strays by about 0.01 / sqrt(48000) =
    // 0.00005, so the limit leaves room for chance but not for a constant offset.
    EXPECT_LT(std::abs(mean) / format.fullScale, 0.0002);
}

// The signal does not depend on how it is cut into blocks: the sines go on from the sample where
// the last block ended and the noise from its last value; the last block is filled with zeros.
TEST(Synthesis, BlocksContinueTheSignalAndTheLastOneIsPadded) {
    const std::vector<SignalComponent> parts = {{SignalComponent::Kind::SINE, 440.0, 0.3},
                                                {SignalComponent::Kind::NOISE, 0.0, 0.05}};
    const SampleFormat format = SampleFormatOf(16);
    const std::vector<double> whole =
        ReadAll(*MakeSyntheticStream(parts, 8000, 1000, format), 1000);
    const auto stream = MakeSyntheticStream(parts, 8000, 1000, format);
    std::vector<double> block(300, 1.0);
    std::vector<double> pieces;
    std::vector<std::size_t> counts;
    while (const std::size_t got = stream->ReadBlock(block.data(), block.size())) {
        counts.push_back(got);
        pieces.insert(pieces.end(), block.begin(), block.begin() + static_cast<long>(got));
        // The buffer is reused, so after the last read positions 100 to 299 would still hold
        // samples of the block before if the stream did not clear them.
        for (std::size_t i = got; i < block.size(); ++i) {
            EXPECT_EQ(block[i], 0.0) << i;
        }
    }
    // 1000 samples in blocks of 300: three full ones and a rest of 100.
    EXPECT_EQ(counts, (std::vector<std::size_t>{300, 300, 300, 100}));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(stream->ReadBlock(block.data(), block.size()), 0u);  // over: stays over
}

class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the file name, so tests of this fixture do not write over
        // each other's file.
        path_ =
            std::filesystem::temp_directory_path() /
            ("hostapp_input_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
        // libsndfile takes the rate, channels and format of a new file from this structure, so
        // they must be filled in before sf_open.
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
        // With no handle to ask, a null argument gives the error of the last failed open.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Left channel counts up, right channel counts down.
        for (short n = 0; n < 1000; ++n) {
            // The largest value is 999 * 30 = 29970, which fits a short. The opposite signs show
            // at once which channel was read.
            const short frame[2] = {static_cast<short>(n * 30), static_cast<short>(-n * 30)};
            ASSERT_EQ(sf_writef_short(file, frame, 1), 1);
        }
        // Closing completes the file on disk, so it has to happen before a test opens it for
        // reading.
        sf_close(file);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

// Opens the fixture's file; null with the message on failure.
std::unique_ptr<SampleStream> Open(const std::string& path, int channel, double seconds, int bits,
                                   SoundFileError& failure, std::string& error) {
    return OpenSoundFile(path, channel, seconds, SampleFormatOf(bits), failure, error);
}

TEST_F(SoundFileTest, ReadsTheChosenChannelWithItsOwnValuesAndRate) {
    // Starts as an error, so the NONE expected below must have been written by the open call.
    SoundFileError failure = SoundFileError::UNREADABLE;
    std::string error;
    // Channels count from 0, so 1 is the right one. A limit of 0 seconds means no limit: all 1000
    // frames are there.
    const auto stream = Open(path_, 1, 0.0, 16, failure, error);
    ASSERT_NE(stream, nullptr) << error;
    EXPECT_EQ(failure, SoundFileError::NONE);
    EXPECT_EQ(stream->SampleRate(), 22050);
    EXPECT_EQ(stream->FrameCount(), 1000u);
    const std::vector<double> samples = ReadAll(*stream, 256);
    ASSERT_EQ(samples.size(), 1000u);
    for (std::size_t n = 0; n < samples.size(); ++n)
        ASSERT_EQ(samples[n], -30.0 * static_cast<double>(n)) << n;
    // An empty error tells that reading ended because the file did, and not because it failed.
    EXPECT_EQ(stream->Error(), "");
}

TEST_F(SoundFileTest, ThirtyTwoBitHostScalesToItsFullScale) {
    SoundFileError failure = SoundFileError::UNREADABLE;
    std::string error;
    const auto stream = Open(path_, 0, 0.0, 32, failure, error);
    ASSERT_NE(stream, nullptr) << error;
    const std::vector<double> samples = ReadAll(*stream, 1000);
    // Sample 1 was written as 30: 30 / 32768 * 2147483520 = 1966079.88, rounded to 1966080.
    EXPECT_EQ(samples[1], std::round(30.0 / 32768.0 * 2147483520.0));
}

TEST_F(SoundFileTest, SecondsLimitWhatIsRead) {
    SoundFileError failure = SoundFileError::UNREADABLE;
    std::string error;
    const auto stream = Open(path_, 0, 0.01, 16, failure, error);
    ASSERT_NE(stream, nullptr) << error;
    // 0.01 s at 22050 Hz is 220.5 frames, and the half frame is dropped.
    EXPECT_EQ(stream->FrameCount(), 220u);
    EXPECT_EQ(ReadAll(*stream, 64).size(), 220u);
    // A limit that takes no sample at all is refused with the numbers that say why.
    EXPECT_EQ(Open(path_, 0, 1e-5, 16, failure, error), nullptr);
    // 0.00001 s at 22050 Hz is 0.22 of a frame, which leaves none.
    EXPECT_NE(error.find("takes no sample"), std::string::npos) << error;
}

TEST_F(SoundFileTest, MissingChannelFileOrFolderIsReported) {
    // Starts as NONE here, so that the failures below must be set by the call.
    SoundFileError failure = SoundFileError::NONE;
    std::string error;
    // The file has channels 0 and 1, so 2 is the first number out of range.
    EXPECT_EQ(Open(path_, 2, 0.0, 16, failure, error), nullptr);
    EXPECT_EQ(failure, SoundFileError::BAD_CHANNEL);
    EXPECT_NE(error.find("2 channel(s)"), std::string::npos) << error;
    EXPECT_EQ(Open(path_.string() + ".missing", 0, 0.0, 16, failure, error), nullptr);
    EXPECT_EQ(failure, SoundFileError::UNREADABLE);
    EXPECT_NE(error.find("cannot read sound file"), std::string::npos) << error;
    // The folder exists, unlike the file above. Both give UNREADABLE, and the message is what
    // tells them apart.
    EXPECT_EQ(Open(path_.parent_path().string(), 0, 0.0, 16, failure, error), nullptr);
    EXPECT_EQ(failure, SoundFileError::UNREADABLE);
    EXPECT_NE(error.find("it is a folder, not a file"), std::string::npos) << error;
}

// A float file is read with its own values: NaN and infinities become silence, values beyond full
// scale are clipped, and the stream counts both with the index of the first; an ordinary float file
// needs nothing.
TEST(SoundFileStream, FloatFileSamplesAreRepairedAndCounted) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("hostapp_input_float_" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".wav");
    const double INF = std::numeric_limits<double>::infinity();
    // 1e30 is within the range of a 32-bit float, so it comes back from the file finite and counts
    // as clipped, not as non-finite.
    const std::vector<double> written = {
        0.25, std::numeric_limits<double>::quiet_NaN(), -0.5, INF, 1e30, -INF, -1e30, 1.5, 1.0,
        -1.0};
    // Each fraction times 32768: 0.25 gives 8192 and -0.5 gives -16384. The 1.0 near the end
    // becomes 32767 without being counted.
    const std::vector<double> expected = {8192.0, 0.0,      -16384.0, 0.0,     32767.0,
                                          0.0,    -32768.0, 32767.0,  32767.0, -32768.0};
    // Both rounds use the same path; opening for writing replaces the first file with the second.
    for (const bool ordinary : {false, true}) {
        SF_INFO info{};
        info.samplerate = 1000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const std::vector<double> samples =
            ordinary ? std::vector<double>{0.25, -0.5, 1.0, -1.0} : written;
        ASSERT_EQ(sf_write_double(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(file);

        SoundFileError failure = SoundFileError::UNREADABLE;
        std::string error;
        const auto stream = OpenSoundFile(path, 0, 0.0, SampleFormatOf(16), failure, error);
        ASSERT_NE(stream, nullptr) << error;
        // Blocks of 3 put the first clipped sample, index 4, into the second block, so the index
        // reported must count from the start of the stream and not of the block.
        const std::vector<double> read = ReadAll(*stream, 3);
        const SampleRepairs& repairs = stream->Repairs();
        if (ordinary) {
            EXPECT_EQ(read, (std::vector<double>{8192.0, -16384.0, 32767.0, -32768.0}));
            EXPECT_EQ(repairs.nonFinite + repairs.clipped, 0u);
            EXPECT_EQ(DescribeRepairs(repairs, 1000, SampleFormatOf(16)), "");
        } else {
            EXPECT_EQ(read, expected);
            // The NaN and the two infinities, the first at index 1. The three clipped ones are
            // 1e30, -1e30 and 1.5.
            EXPECT_EQ(repairs.nonFinite, 3u);
            EXPECT_EQ(repairs.firstNonFinite, 1u);
            EXPECT_EQ(repairs.clipped, 3u);
            EXPECT_EQ(repairs.firstClipped, 4u);
        }
    }
    std::filesystem::remove(path);
}

// A file longer than the reader's own buffer of all channels is read through it in pieces; every
// block holds the chosen channel's samples in order, across the pieces, with any block length.
TEST(SoundFileStream, LongMultiChannelFileReadsThroughItsBufferInOrder) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("hostapp_input_long_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".wav");
    // Three does not divide 65536: that many values are 21845 whole frames and one value over, so
    // frames and a buffer of that size do not line up.
    constexpr int CHANNELS = 3;
    constexpr int FRAMES = 50000;  // beyond 65536 values of all channels
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = CHANNELS;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Channel c of frame n holds (n * 7 + c) modulo a prime below 32768.
    std::vector<short> frames(static_cast<std::size_t>(FRAMES) * CHANNELS);
    // Neighbouring frames differ by 7 and neighbouring channels by 1, except where the modulo
    // wraps, so a lost or repeated frame or a wrong channel changes the values. The modulo keeps
    // them within a short.
    for (int n = 0; n < FRAMES; ++n)
        for (int c = 0; c < CHANNELS; ++c)
            frames[static_cast<std::size_t>(n) * CHANNELS + c] =
                static_cast<short>((n * 7 + c) % 32749);
    // The call counts frames, not single values, both in its argument and in its result.
    ASSERT_EQ(sf_writef_short(file, frames.data(), FRAMES), FRAMES);
    sf_close(file);

    // 1000 divides the file into 50 full blocks, while 65536 asks for more than the whole file at
    // once.
    for (std::size_t blockLength : {std::size_t{1000}, std::size_t{65536}}) {
        SoundFileError failure = SoundFileError::UNREADABLE;
        std::string error;
        const auto stream = OpenSoundFile(path, 2, 0.0, SampleFormatOf(16), failure, error);
        ASSERT_NE(stream, nullptr) << error;
        const std::vector<double> samples = ReadAll(*stream, blockLength);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(FRAMES)) << blockLength;
        for (int n = 0; n < FRAMES; ++n)
            ASSERT_EQ(samples[static_cast<std::size_t>(n)], (n * 7 + 2) % 32749)
                << "block length " << blockLength << ", sample " << n;
    }
    std::filesystem::remove(path);
}

}  // namespace
