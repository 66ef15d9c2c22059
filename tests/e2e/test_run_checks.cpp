#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// An input that would take the host hours: a run refused late would not end within the test.
const std::vector<std::string> HOURS_OF_INPUT = {"--seconds", "100000", "--no-progress"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A picture that cannot be written is refused before the effect is even loaded.
TEST(EarlyRefusal, PictureThatCannotBeWrittenStopsTheRunBeforeAnyBlock) {
    ScratchFolder scratch;
    for (const std::string& png :
         {scratch.File("no/such/folder/x.png"), scratch.File("")}) {  // a missing folder, a folder
        const RunResult run = RunHost(With(HOURS_OF_INPUT, {"--png", png, "--stats"}), scratch);
        EXPECT_EQ(run.status, 1) << png;
        EXPECT_NE(run.err.find("tamvero-host: cannot write the picture to " + png + ": "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_EQ(run.out, "") << run.out;  // no effect loaded, no block run
    }
}

// A timed change of a property that the effect greys out while running is refused before the first
// block, and the picture reserved for the run is not left behind empty.
TEST(EarlyRefusal, TimedChangeTheRunningEffectRefusesStopsTheRunBeforeAnyBlock) {
    ScratchFolder scratch;
    const std::string png = scratch.File("refused.png");
    const RunResult run = RunHost(
        With(HOURS_OF_INPUT, {"--set-at", "50:Specral Estimation=ESPRIT", "--png", png, "--stats"}),
        scratch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--set-at 50:Specral Estimation=ESPRIT: \"Specral Estimation\" is "
                           "read-only while the effect runs"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("blocks:"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(png));

    // An existing file given as the picture is neither removed nor emptied by a refused run.
    {
        std::ofstream keep(png);
        keep << "an earlier picture";
    }
    RunHost(With(HOURS_OF_INPUT, {"--set-at", "50:Specral Estimation=ESPRIT", "--png", png}),
            scratch);
    EXPECT_EQ(ReadWholeFile(png), "an earlier picture");
}

// The effect clamps and rounds what it is given; the host reads each value back and names both
// where they differ, and the run goes on.
TEST(ReadBack, StoredValueThatDiffersFromTheGivenOneIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;  // empty: the value is kept, nothing is said
    };
    const std::vector<Case> cases = {
        {{"--set", "Current Subband=300"},
         "--set Current Subband=300: the effect stored 31 for \"Current Subband\", not 300"},
        {{"--set", "Decimator Factor=3"}, "stored 4 for \"Decimator Factor\", not 3"},
        // (Smoothing 1, from 2, would add the warning of a chart that never leaves zero.)
        {{"--set", "Smoothing=-0.5"}, "stored 0 for \"Smoothing\", not -0.5"},
        {{"--set", "Estimated Complex Sinusoids (K)=100"},
         "stored 9 for \"Estimated Complex Sinusoids (K)\", not 100"},
        {{"--set-at", "1:Current Subband=40"},
         "--set-at 1:Current Subband=40: the effect stored 31 for \"Current Subband\", not 40"},
        {{"--set", "Smoothing=0.5", "--set", "Refresh Time [sec]=0.2", "--set", "Grid ON=1"}, ""},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const RunResult run = RunHost(With(c.arguments, {"--no-progress"}), scratch);
        EXPECT_EQ(run.status, 0) << c.arguments[1] << "\n" << run.err;
        if (c.line.empty()) {
            EXPECT_EQ(run.err, "") << c.arguments[1];
        } else {
            // The read-back, and a line for each other property the effect changed with it.
            EXPECT_NE(run.err.find(c.line), std::string::npos) << c.arguments[1] << "\n" << run.err;
            std::istringstream lines(run.err);
            int readBacks = 0;
            for (std::string line; std::getline(lines, line);) {
                readBacks += line.find(": the effect stored ") != std::string::npos;
                EXPECT_TRUE(line.find(c.line) != std::string::npos ||
                            line.find(": the effect also changed ") != std::string::npos)
                    << line;
            }
            EXPECT_EQ(readBacks, 1) << run.err;
        }
    }
}

// Runs the effect accepts but whose chart is empty or wrong: a warning on standard error, and the
// run still ends with status 0. A case without the warning guards each against firing too often.
TEST(Warnings, RunsWithAnEmptyOrWrongChartAreWarnedOf) {
    struct Case {
        std::vector<std::string> arguments;
        std::string warning;
        bool warned;
    };
    const std::string skipped =
        "warning: blocks of 1000 samples are not a multiple of the "
        "decimation factor 32: the effect skips every block";
    const std::string fapi = "ESPRIT with the FAPI tracker cannot follow subband blocks";
    const std::vector<Case> cases = {
        {{"--block-length", "1000"}, skipped, true},
        {{"--block-length", "1024"}, "not a multiple of the decimation factor", false},
        {{"--block-length", "2080", "--set-at", "1:Decimator Factor=64"},
         "warning: --set-at 1:Decimator Factor=64: blocks of 2080 samples are not a multiple of "
         "the decimation factor 64",
         true},
        {{"--block-length", "2080", "--set-at", "1:Decimator Factor=32"},
         "not a multiple of the decimation factor",
         false},
        {{"--set", "Specral Estimation=ESPRIT", "--set", "Decimator Factor=4", "--seconds", "0.1"},
         "warning: ESPRIT with the FAPI tracker cannot follow subband blocks of 512 samples (it "
         "follows at most 458): it resets on most samples and its lines scatter or vanish; choose "
         "\"Subspace Tracker Algorithm=NP1\" or a \"Decimator Factor\" of at least 8",
         true},
        {{"--set", "Specral Estimation=ESPRIT", "--set", "Decimator Factor=8", "--seconds", "0.1"},
         fapi,
         false},
        // NP1 follows such blocks, slowly: one block is enough to show that it is not warned of.
        {{"--set", "Specral Estimation=ESPRIT", "--set", "Subspace Tracker Algorithm=NP1", "--set",
          "Decimator Factor=4", "--seconds", "0.01"},
         fapi,
         false},
        {{"--set", "Specral Estimation=ESPRIT", "--set", "Decimator Factor=8", "--set-at",
          "0.1:Decimator Factor=4", "--seconds", "0.2"},
         "warning: --set-at 0.1:Decimator Factor=4: " + fapi,
         true},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const RunResult run = RunHost(With(c.arguments, {"--no-progress"}), scratch);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(run.status, 0) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find(c.warning) != std::string::npos, c.warned) << shown << "\n"
                                                                          << run.err;
    }
}

// The chart refreshes only once more block time than the refresh time has passed, block time added
// up block by block: a shorter input leaves a picture without a trace, and the host says so. At
// 0.1 s per block, six blocks add up to exactly 0.6 s and fifteen to a little more than 1.5 s.
TEST(Warnings, InputShorterThanTheRefreshTimeShowsNoSpectrumAndIsWarnedOf) {
    struct Case {
        std::vector<std::string> arguments;
        bool warned;
    };
    const std::vector<std::string> tenthOfASecondBlocks = {
        "--signal", "sine:50:0.4,noise:-40", "--sample-rate", "1000", "--block-length", "100",
        "--set",    "Decimator Factor=4"};
    const std::vector<Case> cases = {
        {{"--seconds", "0.05"}, true},
        {{"--seconds", "0.2"}, false},
        {With(tenthOfASecondBlocks, {"--seconds", "0.6", "--set", "Refresh Time [sec]=0.6"}), true},
        {With(tenthOfASecondBlocks, {"--seconds", "1.5", "--set", "Refresh Time [sec]=1.5"}),
         false},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string png = scratch.File("short.png");
        const RunResult run = RunHost(
            With(c.arguments, {"--set", "Normalize Output=ON", "--png", png, "--no-progress"}),
            scratch);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        ASSERT_EQ(run.status, 0) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find("the chart never refreshes and the picture shows no spectrum") !=
                      std::string::npos,
                  c.warned)
            << shown << "\n"
            << run.err;
        Picture picture;
        ASSERT_TRUE(DecodePng(png, picture));
        const PlotBorder border = FindPlotBorder(picture);
        ASSERT_TRUE(border.Found());
        const std::vector<int> tops = TraceTops(picture, border, RUNNING_TRACE_COLOUR);
        const bool traced = std::any_of(tops.begin(), tops.end(), [](int top) { return top >= 0; });
        EXPECT_EQ(traced, !c.warned) << shown;
    }
}

// --stats counts the input's own samples, not the zeros that fill its last block.
TEST(Stats, SignalTimeIsTheInputsOwnLength) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, "blocks: 47 of 2048 samples at 48000 Hz (2.000 s of signal)"},
        {{"--seconds", "0.0002", "--sample-rate", "50000"},
         "blocks: 1 of 2048 samples at 50000 Hz (0.000 s of signal)"},
        {{"--sample-rate", "1", "--seconds", "10"},
         "blocks: 1 of 2048 samples at 1 Hz (10.000 s of signal)"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const RunResult run = RunHost(With(c.arguments, {"--stats", "--no-progress"}), scratch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
}

// Every number is read one way, for options and properties alike: blanks around it are allowed,
// anything else that is not a decimal number is refused.
TEST(Numbers, ReadOneWayForEveryOptionAndProperty) {
    ScratchFolder scratch;
    for (const char* smoothing : {" 0.5", "0.5 "})
        for (const char* k : {" 4", "4 "}) {
            const RunResult run =
                RunHost({"--set", std::string("Smoothing=") + smoothing, "--set",
                         std::string("Estimated Complex Sinusoids (K)=") + k, "--seconds", " 0.3",
                         "--block-length", "2048 ", "--no-progress"},
                        scratch);
            EXPECT_EQ(run.status, 0) << "\"" << smoothing << "\" \"" << k << "\"\n" << run.err;
            EXPECT_EQ(run.err, "");
        }
    for (const char* setting : {"Smoothing=0x10", "Estimated Complex Sinusoids (K)=0x10"}) {
        const RunResult run = RunHost({"--set", setting, "--no-progress"}, scratch);
        EXPECT_EQ(run.status, 2) << setting;
        EXPECT_NE(run.err.find("not \"0x10\""), std::string::npos) << run.err;
    }
}

}  // namespace
