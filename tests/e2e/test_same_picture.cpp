#include <atomic>
#include <cstdint>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// Keeps every processor busy while it lives, so that the runs beside it meet a loaded machine: the
// dialog thread of a run then draws late and slowly, and the blocks of an unpaced run go on.
class CpuLoad {
public:
    CpuLoad() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            burners_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~CpuLoad() {
        stop_.store(true);
        for (std::thread& burner : burners_) burner.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> burners_;
};

struct Command {
    std::string name;
    std::vector<std::string> arguments;
};

// The demo, and a change while running that brings new tones into the chart: unpaced, each
// repeated run writes the same picture byte for byte, also while the runs compete with each other
// and with a CPU load for the processors.
TEST(SamePicture, RepeatedUnpacedRunsOnALoadedMachineWriteOnePicture) {
    const std::vector<Command> commands = {
        {"demo", {"--set", "Normalize Output=1"}},
        {"change",
         {"--seconds", "1.2", "--signal", "sine:100:0.4,sine:120:0.4,noise:-40", "--set-at",
          "1:Decimator Factor=64", "--set", "Normalize Output=1"}},
    };
    constexpr int REPEATS = 5;
    ScratchFolder scratch;
    auto tagOf = [](const Command& command, int repeat) {
        return command.name + std::to_string(repeat) + "_";
    };
    std::vector<RunResult> results(commands.size() * REPEATS);
    {
        CpuLoad load;
        std::vector<std::thread> runs;
        for (std::size_t c = 0; c < commands.size(); ++c)
            for (int r = 0; r < REPEATS; ++r)
                runs.emplace_back([&, c, r] {
                    const std::string tag = tagOf(commands[c], r);
                    std::vector<std::string> arguments = commands[c].arguments;
                    arguments.insert(arguments.end(),
                                     {"--no-progress", "--png", scratch.File(tag + "picture.png")});
                    results[c * REPEATS + r] = RunHost(arguments, scratch, tag);
                });
        for (std::thread& run : runs) run.join();
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        const std::string first =
            ReadWholeFile(scratch.File(tagOf(commands[c], 0) + "picture.png"));
        for (int r = 0; r < REPEATS; ++r) {
            const RunResult& run = results[c * REPEATS + r];
            ASSERT_EQ(run.status, 0) << commands[c].name << " run " << r << ": " << run.err;
            const std::string picture =
                ReadWholeFile(scratch.File(tagOf(commands[c], r) + "picture.png"));
            ASSERT_FALSE(picture.empty()) << commands[c].name << " run " << r;
            EXPECT_TRUE(picture == first)
                << commands[c].name << ": run " << r << " wrote another picture than run 0";
        }
    }

    // The change lands before the block it is due at, so its tones reach the chart: peaks at
    // 100 Hz and 120 Hz on the axis of the new band (0 to 375 Hz, drawn to 400), standing clearly
    // above the floor.
    Picture picture;
    ASSERT_TRUE(DecodePng(scratch.File(tagOf(commands[1], 0) + "picture.png"), picture));
    const PlotBorder border = FindPlotBorder(picture);
    ASSERT_TRUE(border.Found());
    const std::vector<int> tops = TraceTops(picture, border, RUNNING_TRACE_COLOUR);
    const AxisRange axis = LinearAxis(0.0, 48000.0 / 128.0);
    ASSERT_EQ(axis.end, 400.0);
    const int floorRow = border.bottom - (border.bottom - border.top) / 20;
    for (const double tone : {100.0, 120.0}) {
        bool shown = false;
        for (const int column : TracePeaks(tops))
            shown = shown || (std::abs(ColumnToValue(column, border, axis) - tone) <= 3.0 &&
                              tops[static_cast<std::size_t>(column)] < floorRow);
        EXPECT_TRUE(shown) << "no peak at " << tone << " Hz after the change";
    }
}

}  // namespace
