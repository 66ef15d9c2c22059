#include <cstdio>
#include <regex>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// The README's demo: MUSIC with a normalised spectrum on the built-in signal, 300 Hz and 320 Hz
// over noise, at 48000 Hz. The first subband of the default decimation (D 32) spans 0 to 750 Hz.
TEST(DemoPicture, ShowsTheTwoTonesAt300And320Hz) {
    ScratchFolder scratch;
    const std::string png = scratch.File("demo.png");
    const RunResult run = RunHost({"--set", "Specral Estimation=MUSIC", "--set",
                                   "Normalize Output=1", "--png", png, "--stats", "--no-progress"},
                                  scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("effect: Brontavelle, type code 75"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("picture: " + png), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("real-time factor: [0-9.]+")));
    EXPECT_NE(run.out.find("blocks: 47 of 2048 samples at 48000 Hz"), std::string::npos) << run.out;

    Picture picture;
    ASSERT_TRUE(DecodePng(png, picture));
    const PlotBorder border = FindPlotBorder(picture);
    ASSERT_TRUE(border.Found()) << "no plot border in " << picture.width << "x" << picture.height;

    const std::vector<int> tops = TraceTops(picture, border, RUNNING_TRACE_COLOUR);
    const std::vector<int> peaks = TracePeaks(tops);
    ASSERT_GE(peaks.size(), 2u) << "the trace has fewer than two peaks";
    const AxisRange axis = LinearAxis(0.0, 48000.0 / 64.0);
    ASSERT_EQ(axis.end, 800.0);
    double low = ColumnToValue(peaks[0], border, axis);
    double high = ColumnToValue(peaks[1], border, axis);
    if (low > high) std::swap(low, high);
    std::printf("peaks at %.2f Hz and %.2f Hz (border %d..%d)\n", low, high, border.left,
                border.right);
    EXPECT_NEAR(low, 300.0, 3.0);
    EXPECT_NEAR(high, 320.0, 3.0);
    // Normalised to its maximum: the highest peak stands in the upper half of the plot.
    EXPECT_LT(tops[static_cast<std::size_t>(peaks[0])] - border.top,
              (border.bottom - border.top) / 2);
}

}  // namespace
