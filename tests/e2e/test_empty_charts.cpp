#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

std::string Shown(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) shown += argument + " ";
    return shown;
}

bool Traced(const Picture& picture) {
    const PlotBorder border = FindPlotBorder(picture);
    if (!border.Found()) return false;
    const std::vector<int> tops = TraceTops(picture, border, RUNNING_TRACE_COLOUR);
    return std::any_of(tops.begin(), tops.end(), [](int top) { return top >= 0; });
}

// Every run whose chart stays empty or frozen gets one warning that says so, and what it says is
// what the picture shows: "stays empty" only where nothing is drawn, and after a change while
// running only that no new spectrum comes. An ordinary run gets no line at all. The cases are
// empty under the effect's own limits of M and K, whichever way it fits them to short blocks.
TEST(Warnings, EveryChartThatStaysEmptyOrFrozenGetsItsLine) {
    enum class Chart { TRACED, EMPTY, EITHER };
    enum class Input { SYNTHETIC, CUT_FILE, CUT_PIPE };
    struct Case {
        std::vector<std::string> arguments;
        Input input;
        std::string line;  // empty: no warning at all
        Chart chart;
    };
    const std::vector<Case> cases = {
        {{}, Input::SYNTHETIC, "", Chart::TRACED},
        {{"--seconds", "1", "--set", "Decimator Factor=1", "--set",
          "Autocorrelation Matrix Order (M)=2048", "--set", "Frequency Resolution [sample]=65536"},
         Input::SYNTHETIC,
         "warning: the effect's work buffers for these settings exceed its limit of 256 MiB per "
         "buffer (the steering matrix of N x M = 65536 x 2047 complex values would take 2 GiB): "
         "the effect skips every block and the chart stays empty (lower \"Frequency Resolution "
         "[sample]\" or \"Autocorrelation Matrix Order (M)\")",
         Chart::EMPTY},
        {{"--block-length", "64", "--set", "Specral Estimation=ESPRIT"},
         Input::SYNTHETIC,
         "warning: subband blocks of 2 samples (blocks of 64 over the decimation factor 32) leave "
         "ESPRIT room for \"Estimated Complex Sinusoids (K)\" 1 only, one real pole, which draws "
         "no line: the chart stays empty (ESPRIT needs subband blocks of at least 3 samples: give "
         "--block-length at least 96 or a \"Decimator Factor\" of at most 16)",
         Chart::EMPTY},
        {{"--block-length", "64", "--set", "Specral Estimation=PRONY"},
         Input::SYNTHETIC,
         "warning: subband blocks of 2 samples (blocks of 64 over the decimation factor 32) leave "
         "PRONY room for \"Estimated Complex Sinusoids (K)\" 1 only",
         Chart::EMPTY},
        {{"--block-length", "32"},
         Input::SYNTHETIC,
         "samples and these hold 1: it writes no spectrum and the chart stays empty",
         Chart::EMPTY},
        {{"--set", "Smoothing=1"},
         Input::SYNTHETIC,
         "warning: \"Smoothing\" 1 keeps the smoothed spectrum where it starts, whatever the "
         "estimator finds: the chart stays flat at zero",
         Chart::EMPTY},
        {{"--set", "Frequency Resolution [sample]=0"},
         Input::SYNTHETIC,
         "warning: \"Frequency Resolution [sample]\" 0 gives a chart of 0 points: no curve, and "
         "the chart shows no spectrum",
         Chart::EMPTY},
        {{"--set", "Frequency Resolution [sample]=2"},
         Input::SYNTHETIC,
         "warning: \"Frequency Resolution [sample]\" 2 gives a chart of 2 points: one straight "
         "segment, which cannot show a peak",
         Chart::EITHER},
        // A file cut after 1000 bytes: read from the file, its real length is known before the
        // run; through a pipe only its header's, and what arrived is checked after the run.
        {{},
         Input::CUT_FILE,
         "warning: the input lasts 0.00497917 s (1 block of 0.0426667 s), not longer than the "
         "refresh time of 0.1 s: the chart never refreshes and the picture shows no spectrum",
         Chart::EMPTY},
        {{},
         Input::CUT_PIPE,
         "warning: the input ended after 0.00497917 s (1 block of 0.0426667 s), before the 2 s it "
         "announced, and not after the refresh time of 0.1 s: the chart never refreshed and the "
         "picture shows no spectrum",
         Chart::EMPTY},
        {{"--block-length", "1000", "--set", "Decimator Factor=8", "--set-at",
          "1:Decimator Factor=32"},
         Input::SYNTHETIC,
         "warning: --set-at 1:Decimator Factor=32: blocks of 1000 samples are not a multiple of "
         "the decimation factor 32: the effect skips every block from now on and the chart shows "
         "no new spectrum (give --block-length a multiple of 32)",
         Chart::EITHER},
    };
    ScratchFolder scratch;
    const std::string wav = scratch.File("tone.wav");
    ASSERT_TRUE(WriteStereoTone(wav, 48000, 2.0, 300.0));
    const std::string cut = ReadWholeFile(wav).substr(0, 1000);
    const std::string cutWav = scratch.File("cut.wav");
    {
        std::ofstream file(cutWav, std::ios::binary);
        file << cut;
    }
    for (const Case& c : cases) {
        const std::string png = scratch.File("chart.png");
        std::vector<std::string> arguments = c.arguments;
        if (c.input == Input::CUT_FILE) arguments.push_back(cutWav);
        if (c.input == Input::CUT_PIPE) arguments.push_back("/dev/stdin");
        arguments.insert(arguments.end(),
                         {"--set", "Normalize Output=1", "--png", png, "--no-progress"});
        const RunResult run = c.input == Input::CUT_PIPE ? RunHostOnPipe(arguments, scratch, cut)
                                                         : RunHost(arguments, scratch);
        const std::string shown = Shown(c.arguments);
        ASSERT_EQ(run.status, 0) << shown << "\n" << run.err;
        // One warning, or none; other lines only for the values the effect stored, for the
        // setting itself or as its consequence.
        int warnings = 0;
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("tamvero-host: warning: ", 0) == 0) {
                ++warnings;
            } else {
                EXPECT_TRUE(line.find(": the effect stored ") != std::string::npos ||
                            line.find(": the effect also changed ") != std::string::npos)
                    << shown << line;
            }
        }
        EXPECT_EQ(warnings, c.line.empty() ? 0 : 1) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << shown << "\n" << run.err;
        Picture picture;
        ASSERT_TRUE(DecodePng(png, picture)) << shown;
        if (c.chart != Chart::EITHER) {
            EXPECT_EQ(Traced(picture), c.chart == Chart::TRACED) << shown;
        }
        // A warning that says the chart stays empty is only given where nothing is drawn.
        if (run.err.find("stays empty") != std::string::npos) {
            EXPECT_FALSE(Traced(picture)) << shown;
        }
    }
}

}  // namespace
