#include <regex>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// Many reconfigurations, before the run and while it runs: the host's counters must show brackets
// during the run and no Process call inside any of them, both when the blocks are paced at the
// signal's rate and when they go as fast as the effect takes them (each timed change is then made
// between two blocks that otherwise follow each other at once).
class BracketRule : public ::testing::TestWithParam<bool> {};

TEST_P(BracketRule, NoProcessRunsInsideABracketWhileSettingsChange) {
    ScratchFolder scratch;
    std::vector<std::string> arguments = {
        "--signal",       "sine:440:0.3,noise:-50",
        "--seconds",      "2",
        "--block-length", "512",
        "--stats",        "--no-progress",
        "--set",          "Decimator Factor=16",
        "--set",          "Current Subband=1",
        "--set",          "Autocorrelation Matrix Order (M)=12",
        "--set",          "Pisarenko Algorithm=1",
        "--set",          "Pisarenko Algorithm=0",
        "--set",          "Frequency Resolution [sample]=512",
        "--set-at",       "0.2:Decimator Factor=8",
        "--set-at",       "0.4:Current Subband=0",
        "--set-at",       "0.6:Autocorrelation Matrix Order (M)=8",
        "--set-at",       "0.8:Estimated Complex Sinusoids (K)=2",
        "--set-at",       "1.0:Frequency Resolution [sample]=1024",
        "--set-at",       "1.2:Smoothing=0.5",
        "--set-at",       "1.4:Decimator Factor=32",
        "--set-at",       "1.6:Pisarenko Algorithm=ON (M = K+1)",
        "--set-at",       "1.8:Current Subband=3"};
    if (GetParam()) arguments.push_back("--realtime");
    const RunResult run = RunHost(arguments, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        run.out, match,
        std::regex(
            R"(brackets: (\d+) outermost, (\d+) while running; Process calls: (\d+), waited for a change: (\d+), inside a bracket: (\d+))")))
        << run.out;
    const long outermost = std::stol(match[1]);
    const long whileRunning = std::stol(match[2]);
    const long processCalls = std::stol(match[3]);
    const long insideBracket = std::stol(match[5]);
    EXPECT_EQ(insideBracket, 0);
    EXPECT_GE(whileRunning, 9);  // every timed change above reconfigures inside a bracket
    EXPECT_GT(outermost, whileRunning);
    EXPECT_EQ(processCalls, 188);  // 96000 samples in blocks of 512, the last one padded
    EXPECT_NE(run.out.find("blocks: 188 of 512 samples"), std::string::npos) << run.out;
    // Only what the changes brought along is said: no read-back differs, nothing is warned of.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(": the effect also changed "), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(PacedAndUnpaced, BracketRule, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Realtime" : "AsFastAsPossible";
                         });

}  // namespace
