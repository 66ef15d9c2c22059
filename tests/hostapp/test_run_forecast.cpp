/*
 * Feeds a RunForecast made-up progress, as blocks done and seconds elapsed, and checks which lines
 * it says and whether it calls the run long. No clock is involved, so the results depend only on
 * the listed numbers. LinesOf replays one run in order, since the forecast builds on what it saw
 * earlier, and the last test checks the wording of durations by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapp/run_forecast.h"

namespace {

// One moment of a run; both numbers are totals since its start, not steps since the previous
// moment.
struct Observation {
    std::uint64_t blocksDone;
    double elapsedSeconds;
};

// The lines a forecast gives over a run observed at these moments, and whether it ends long.
std::vector<std::string> LinesOf(std::uint64_t totalBlocks, const std::vector<Observation>& run,
                                 bool& isLong) {
    RunForecast forecast(totalBlocks);
    std::vector<std::string> lines;
    for (const Observation& at : run) {
        std::string line = forecast.Observe(at.blocksDone, at.elapsedSeconds);
        // An empty string means there is nothing to say at this moment, so only spoken lines are
        // kept.
        if (!line.empty()) lines.push_back(std::move(line));
    }
    isLong = forecast.Long();
    return lines;
}

// The decision follows how long the run will take, not how long its input is, and one slow first
// block does not make a fast run long.
TEST(RunForecast, ARunIsLongByItsProjectedTimeNotByItsInputsLength) {
    struct Case {
        const char* name;
        std::uint64_t totalBlocks;
        std::vector<Observation> run;
        std::vector<std::string> lines;  // the lines said, in order
    };
    // In the slowed run, 20 blocks after the first take 0.02 s, or 1 ms each, which projects to
    // about 1 s; averaging in the first block would give 0.52 / 21 x 1000, about 25 s. With 47
    // blocks, 3.5 s spent on the first gives 164.5 s, said as 3 min, and 40 s per block gives 1880
    // s, said as 31 min.
    const std::vector<Case> cases = {
        {"a cheap setting on a very long input: 0.2 ms per block over 100000 blocks is 20 s",
         100000,
         {{1, 0.0002}, {100, 0.02}, {5000, 1.0}},
         {"one block takes about 0.0002 s here: the run of 100000 blocks will take about 20 s"}},
        {"a cheap run: 1000 blocks of 1 ms",
         1000,
         {{1, 0.001}, {20, 0.02}, {40, 0.04}, {999, 0.999}},
         {}},
        {"a first block slowed by work done once, then 1 ms blocks",
         1000,
         {{1, 0.5}, {21, 0.52}, {500, 1.0}},
         {}},
        {"0.1 s per block over 500 blocks: told once the pace is known",
         500,
         {{0, 0.05}, {1, 0.1}, {2, 0.2}, {3, 0.3}, {4, 0.4}, {5, 0.5}, {6, 0.6}},
         {"one block takes about 0.1 s here: the run of 500 blocks will take about 50 s"}},
        {"40 s per block: said after 3 s, and a second after the first block with its time",
         47,
         {{0, 1.0}, {0, 3.5}, {0, 10.0}, {1, 40.0}, {1, 40.5}, {1, 41.0}, {2, 80.0}},
         {"the first block is still running after 3.5 s: the run of 47 blocks may take 3 min or "
          "more",
          "one block takes about 40 s here: the run of 47 blocks will take about 31 min"}},
        {"a single block of 2 s", 1, {{0, 1.0}, {0, 2.0}, {1, 2.0}}, {}},
        {"a single block of 20 s",
         1,
         {{0, 1.0}, {0, 4.0}, {1, 20.0}},
         {"the first block is still running after 4 s: the run of 1 block may take 4 s or more"}},
    };
    for (const Case& c : cases) {
        bool isLong = false;
        EXPECT_EQ(LinesOf(c.totalBlocks, c.run, isLong), c.lines) << c.name;
        // A run counts as long exactly when something was said about it.
        EXPECT_EQ(isLong, !c.lines.empty()) << c.name;
    }
}

// The unit changes late: 5400 s still reads as 90 min, not 1.5 h, while three hours read as 3.0 h.
// Decimals go once they stop mattering, so 2.5 s keeps its half and 42.4 s becomes 42 s.
TEST(RunForecast, DurationsReadAsAPersonReadsThem) {
    EXPECT_EQ(FormatDuration(0.16), "0.16 s");
    EXPECT_EQ(FormatDuration(2.5), "2.5 s");
    EXPECT_EQ(FormatDuration(42.4), "42 s");
    EXPECT_EQ(FormatDuration(22 * 60.0), "22 min");
    EXPECT_EQ(FormatDuration(5400.0), "90 min");
    EXPECT_EQ(FormatDuration(3 * 3600.0), "3.0 h");
}

}  // namespace
