#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// Settings the setters accept whose MUSIC buffers (N x M and (M-K) x N complex values) would take
// gigabytes: the run goes to its end, the estimator does nothing, and the host exits normally, in
// a 32-bit build as in a 64-bit one.
TEST(OversizedBuffers, SettingsThatDoNotFitStillRunToTheEnd) {
    ScratchFolder scratch;
    const RunResult run = RunHost(
        {"--seconds", "0.05", "--set", "Decimator Factor=1", "--set",
         "Autocorrelation Matrix Order (M)=2048", "--set", "Frequency Resolution [sample]=65536",
         "--stats", "--png", scratch.File("out.png")},
        scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    // The host may say what the effect stored (M is fitted to the subband block) and warn about the
    // short input; nothing else, in particular no error and no uncaught exception.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        const bool readBack = line.rfind("tamvero-host: --set ", 0) == 0;
        const bool warning = line.rfind("tamvero-host: warning: ", 0) == 0;
        EXPECT_TRUE(readBack || warning) << line;
    }
    EXPECT_NE(run.out.find("blocks: 2 of 2048 samples"), std::string::npos) << run.out;
    Picture picture;
    EXPECT_TRUE(DecodePng(scratch.File("out.png"), picture));
}

}  // namespace
