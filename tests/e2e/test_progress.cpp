#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// The host program with its standard error on a pseudo-terminal, as in a terminal window, or in
// a file; what it has written so far can be read while it runs, and a run that would go on for
// minutes is ended once it has shown what the test looks for.
class WatchedRun {
public:
    WatchedRun(const std::vector<std::string>& arguments, const ScratchFolder& scratch,
               bool terminal)
        : scratch_(scratch), wantedTerminal_(terminal) {
        int slave = -1;
        if (terminal) {
            terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (terminal_ >= 0 && grantpt(terminal_) == 0 && unlockpt(terminal_) == 0)
                slave = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (slave < 0 && terminal_ >= 0) {
                close(terminal_);
                terminal_ = -1;
            }
        }
        child_ = terminal && slave < 0 ? -1 : StartHost(arguments, scratch, -1, slave);
        if (slave >= 0) close(slave);
    }
    ~WatchedRun() {
        Stop();
        if (terminal_ >= 0) close(terminal_);
    }
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

    bool Started() const { return child_ > 0; }
    bool WantedTerminalMissing() const { return wantedTerminal_ && terminal_ < 0; }

    // Reads what the program writes to its standard error until `text` has appeared (true), or
    // until it has ended or `seconds` have passed (false).
    bool ReadUntil(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (written_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end || !ReadSome()) return false;
        }
        return true;
    }
    // Reads on for `seconds`, or until the program has ended.
    void ReadFor(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && ReadSome()) {
        }
    }
    const std::string& Written() const { return written_; }

    // Waits for the program's end, reading all it writes.
    RunResult Finish() {
        while (ReadSome()) {
        }
        RunResult result = FinishHost(child_, scratch_);
        child_ = -1;
        return result;
    }
    // Ends the program where it is.
    void Stop() {
        if (child_ <= 0) return;
        kill(child_, SIGKILL);
        FinishHost(child_, scratch_);
        child_ = -1;
    }

private:
    // One read of at most a tenth of a second; false once nothing more can come.
    bool ReadSome() {
        if (terminal_ < 0) {
            // Ended or not, the program is left to FinishHost to collect.
            siginfo_t state{};
            const bool ended = waitid(P_PID, static_cast<id_t>(child_), &state,
                                      WEXITED | WNOHANG | WNOWAIT) != 0 ||
                               state.si_pid == child_;
            written_ = ReadWholeFile(scratch_.File("stderr.txt"));
            if (!ended) usleep(100000);
            return !ended;
        }
        pollfd wait{terminal_, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) return true;
        char buffer[4096];
        const ssize_t count = read(terminal_, buffer, sizeof buffer);
        if (count <= 0) return false;  // EIO: the program has ended and closed the terminal
        written_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    const ScratchFolder& scratch_;
    bool wantedTerminal_ = false;
    int terminal_ = -1;
    pid_t child_ = -1;
    std::string written_;
};

constexpr const char* FORECAST = "tamvero-host: one block takes about ";
constexpr const char* BAR = "\r[";

// ESPRIT with NP1 on 256-sample subband blocks takes a tenth of a second or more per block on
// any machine, so 1000 s of signal (23438 blocks) takes an hour or so, a thousand times the few
// seconds after which a run counts as long: the line and the bar come after the first blocks, and
// the test ends the run there.
const std::vector<std::string> SLOW = {
    "--set", "Specral Estimation=ESPRIT", "--set",     "Subspace Tracker Algorithm=NP1",
    "--set", "Decimator Factor=8",        "--seconds", "1000"};
// MUSIC at the default decimation factor takes well under a millisecond per block: 20 s of
// signal (469 blocks) is a fraction of a second, a long input but a short run.
const std::vector<std::string> CHEAP_LONG_INPUT = {"--seconds", "20"};

// Waiting for the first blocks of the slow run: generous, for sanitizer builds on a loaded machine.
constexpr double FIRST_BLOCKS_SECONDS = 300.0;

std::vector<std::string> With(std::vector<std::string> arguments, const std::string& more) {
    arguments.push_back(more);
    return arguments;
}

TEST(Progress, ALongRunSaysWhatABlockTakesAndShowsTheBarOnATerminal) {
    ScratchFolder scratch;
    WatchedRun run(SLOW, scratch, true);
    if (run.WantedTerminalMissing()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil(FORECAST, FIRST_BLOCKS_SECONDS)) << run.Written();
    const std::string forecast = run.Written().substr(run.Written().find(FORECAST));
    EXPECT_NE(forecast.find(" here: the run of 23438 blocks will take about "), std::string::npos)
        << forecast;
    EXPECT_TRUE(run.ReadUntil(BAR, FIRST_BLOCKS_SECONDS)) << run.Written();
    EXPECT_TRUE(run.ReadUntil(" s / 1000.0 s", FIRST_BLOCKS_SECONDS)) << run.Written();
}

// Off a terminal the line comes without the bar; --no-progress leaves out both, on a terminal too:
// it reads for as long as the run without it took to say the line, and some more.
TEST(Progress, TheBarIsLeftOutOffATerminalAndEverythingWithNoProgress) {
    double lineSeconds = 0.0;
    {
        ScratchFolder scratch;
        WatchedRun run(SLOW, scratch, false);
        ASSERT_TRUE(run.Started());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(run.ReadUntil(FORECAST, FIRST_BLOCKS_SECONDS)) << run.Written();
        lineSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The bar would follow the line at once; a little more reading shows that it does not.
        run.ReadFor(0.5);
        EXPECT_EQ(run.Written().find(BAR), std::string::npos) << run.Written();
    }
    ScratchFolder scratch;
    WatchedRun run(With(SLOW, "--no-progress"), scratch, true);
    if (run.WantedTerminalMissing()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(run.Started());
    run.ReadFor(2.0 * lineSeconds + 1.0);
    EXPECT_EQ(run.Written().find(FORECAST), std::string::npos) << run.Written();
    EXPECT_EQ(run.Written().find(BAR), std::string::npos) << run.Written();
}

TEST(Progress, ALongInputAtACheapSettingRunsWithoutLineOrBar) {
    ScratchFolder scratch;
    WatchedRun run(CHEAP_LONG_INPUT, scratch, true);
    if (run.WantedTerminalMissing()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(run.Started());
    const RunResult result = run.Finish();
    EXPECT_EQ(result.status, 0) << run.Written();
    EXPECT_EQ(run.Written().find("tamvero-host:"), std::string::npos) << run.Written();
    EXPECT_EQ(run.Written().find(BAR), std::string::npos) << run.Written();
}

}  // namespace
