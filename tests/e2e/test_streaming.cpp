#include <cstdio>
#include <cstdlib>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// The host reads its input block by block: a run over an input ten times as long peaks at the same
// resident size. Holding the whole input would cost 8 bytes or more per sample, so the two lengths
// below would lie more than 100 MB apart.
constexpr long MARGIN_KB = 16 * 1024;

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB before it is used
// again, so the chart's redraws would fill it in a long run: the host's own memory is measured
// with the quarantine off.
class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        const char* given = std::getenv("ASAN_OPTIONS");
        std::string options = given != nullptr ? given : "";
        if (!options.empty()) options += ":";
        options += "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
    }
};

TEST_F(Streaming, MemoryDoesNotGrowWithTheLengthOfASoundFile) {
    ScratchFolder scratch;
    const std::string shortFile = scratch.File("short.wav");
    const std::string longFile = scratch.File("long.wav");
    ASSERT_TRUE(WriteStereoTone(shortFile, 44100, 20.0, 1000.0));
    ASSERT_TRUE(WriteStereoTone(longFile, 44100, 300.0, 1000.0));

    const RunResult shortRun =
        RunHost({shortFile, "--channel", "1", "--stats", "--no-progress"}, scratch);
    const RunResult longRun =
        RunHost({longFile, "--channel", "1", "--stats", "--no-progress"}, scratch);
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    // Every sample of the long file was fed: 300 s at 44100 Hz are 6460 blocks of 2048.
    EXPECT_NE(longRun.out.find("blocks: 6460 of 2048 samples at 44100 Hz (300.000 s of signal)"),
              std::string::npos)
        << longRun.out;
    std::printf("peak resident size: 20 s file %ld kB, 300 s file %ld kB\n",
                shortRun.peakResidentKb, longRun.peakResidentKb);
    ASSERT_GT(shortRun.peakResidentKb, 0);
    EXPECT_LT(longRun.peakResidentKb, shortRun.peakResidentKb + MARGIN_KB);
}

TEST_F(Streaming, MemoryDoesNotGrowWithTheLengthOfASyntheticSignal) {
    ScratchFolder scratch;
    const RunResult shortRun = RunHost({"--seconds", "30", "--stats", "--no-progress"}, scratch);
    const RunResult longRun = RunHost({"--seconds", "400", "--stats", "--no-progress"}, scratch);
    ASSERT_EQ(shortRun.status, 0) << shortRun.err;
    ASSERT_EQ(longRun.status, 0) << longRun.err;
    EXPECT_NE(longRun.out.find("(400.000 s of signal)"), std::string::npos) << longRun.out;
    std::printf("peak resident size: 30 s signal %ld kB, 400 s signal %ld kB\n",
                shortRun.peakResidentKb, longRun.peakResidentKb);
    ASSERT_GT(shortRun.peakResidentKb, 0);
    EXPECT_LT(longRun.peakResidentKb, shortRun.peakResidentKb + MARGIN_KB);
}

}  // namespace
