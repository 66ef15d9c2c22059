#pragma once

#include <cstdint>
#include <string>

// Whether a run takes long enough that it must show it is working, decided by how long the run
// will take, not by how long its input is: the time blocks take, projected over every block of the
// input. Once a run is found long, one line says what a block takes and about how long the run
// will take, and the progress bar is shown (on a terminal) to its end.
//
// The time per block is measured from the first block seen done, so that work done once at the
// start (a matrix built for the settings) does not count as the pace of every block; when no
// further block ends within SETTLED_SECONDS, the first blocks' own time is the pace. A first block
// that alone runs past LONG_RUN_SECONDS makes the run long before it ends, with a line of its own,
// so that a run of minutes per block does not stay silent for minutes.
class RunForecast {
public:
    // A run projected to take longer than this is a long one.
    static constexpr double LONG_RUN_SECONDS = 3.0;
    // The pace is judged over this many blocks after the first, or after this much time.
    static constexpr std::uint64_t FEW_BLOCKS = 3;
    static constexpr double SETTLED_SECONDS = 1.0;

    explicit RunForecast(std::uint64_t totalBlocks) : totalBlocks_(totalBlocks) {}

    // Called as the run goes on, with the blocks done and the wall time since the first one began.
    // Returns a line to say (when the run is found long, and once more when the pace is known),
    // else an empty text.
    std::string Observe(std::uint64_t blocksDone, double elapsedSeconds);
    bool Long() const { return long_; }

private:
    std::uint64_t totalBlocks_ = 0;
    std::uint64_t firstBlocks_ = 0;  // the blocks done when a block was first seen done
    double firstSeconds_ = 0.0;      // and when
    bool long_ = false;
    bool estimated_ = false;
};

// A duration as a person reads it: "0.16 s", "42 s", "22 min", "1.5 h".
std::string FormatDuration(double seconds);
