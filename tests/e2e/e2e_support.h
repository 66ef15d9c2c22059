#pragma once

// Helpers of the end-to-end tests: running the built tamvero-host, reading the PNG it wrote back,
// and finding in the picture what a person looks at (the plot border, the trace, the axis).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int status = -1;          // the exit status, or -1 when the program did not exit normally
    long peakResidentKb = 0;  // the program's largest resident size
    std::string out;
    std::string err;
};

// A scratch folder per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("tamvero_e2e_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                 std::to_string(getpid()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the host program with the arguments (no shell), in the scratch folder, its standard output
// going to a file there. Its standard input is inputFd when given (else the test's own), its
// standard error errorFd when given (a terminal, say), else a file in the scratch folder. Runs made
// at the same time give each a distinct tag, which names their output files.
inline pid_t StartHost(const std::vector<std::string>& arguments, const ScratchFolder& scratch,
                       int inputFd = -1, int errorFd = -1, const std::string& tag = "") {
    const std::string outPath = scratch.File(tag + "stdout.txt");
    const std::string errPath = scratch.File(tag + "stderr.txt");
    std::vector<std::string> argv = {TAMVERO_HOST_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err =
            errorFd >= 0 ? errorFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            (inputFd >= 0 && dup2(inputFd, STDIN_FILENO) < 0))
            _exit(126);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    return child;
}

// Waits for a started host program and collects its exit status, both outputs (standard error
// when it went to the scratch folder's file) and its peak resident size.
inline RunResult FinishHost(pid_t child, const ScratchFolder& scratch,
                            const std::string& tag = "") {
    RunResult result;
    int status = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.peakResidentKb = usage.ru_maxrss;
    }
    result.out = ReadWholeFile(scratch.File(tag + "stdout.txt"));
    result.err = ReadWholeFile(scratch.File(tag + "stderr.txt"));
    return result;
}

// Runs the host program with the arguments (no shell), in the scratch folder, and collects its
// exit status, both outputs and its peak resident size; the tag as for StartHost.
inline RunResult RunHost(const std::vector<std::string>& arguments, const ScratchFolder& scratch,
                         const std::string& tag = "") {
    return FinishHost(StartHost(arguments, scratch, -1, -1, tag), scratch, tag);
}

// The same with `input` on its standard input through a pipe, as a shell pipeline gives it: not a
// file the program could measure or seek in.
inline RunResult RunHostOnPipe(const std::vector<std::string>& arguments,
                               const ScratchFolder& scratch, const std::string& input) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    const pid_t child = StartHost(arguments, scratch, ends[0]);
    close(ends[0]);
    // A program that stops reading early must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t written = write(ends[1], input.data() + done, input.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    close(ends[1]);
    return FinishHost(child, scratch);
}

// Ensures the effect library is there; the tests that need it skip with this message otherwise.
inline bool EffectLibraryBuilt() { return std::filesystem::exists(TAMVERO_EFFECT_LIBRARY); }

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A PNG decoded to 8-bit RGB, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool Is(int x, int y, Rgb colour) const { return At(x, y) == colour; }
};

inline bool DecodePng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The chart's colours as the effect styles it.
inline constexpr Rgb AXIS_COLOUR{0xAF, 0xAF, 0xAF};
inline constexpr Rgb RUNNING_TRACE_COLOUR{200, 0, 0};

// The plot border: the rectangle drawn in the axis colour whose rows and columns are the longest
// straight runs of that colour in the picture. Edges inclusive.
struct PlotBorder {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool Found() const { return left >= 0 && right > left + 10 && bottom > top + 10; }
};

inline int LongestRun(const Picture& picture, bool horizontal, int line, Rgb colour) {
    int best = 0, run = 0;
    const int length = horizontal ? picture.width : picture.height;
    for (int i = 0; i < length; ++i) {
        const bool hit = horizontal ? picture.Is(i, line, colour) : picture.Is(line, i, colour);
        run = hit ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

inline PlotBorder FindPlotBorder(const Picture& picture) {
    PlotBorder border;
    // Rows and columns whose axis-coloured run spans at least half the picture: the border's edges.
    for (int y = 0; y < picture.height; ++y) {
        if (LongestRun(picture, true, y, AXIS_COLOUR) < picture.width / 2) continue;
        if (border.top < 0) border.top = y;
        border.bottom = y;
    }
    for (int x = 0; x < picture.width; ++x) {
        if (LongestRun(picture, false, x, AXIS_COLOUR) < picture.height / 2) continue;
        if (border.left < 0) border.left = x;
        border.right = x;
    }
    return border;
}

// For each plot column the topmost row holding the trace colour, or -1.
inline std::vector<int> TraceTops(const Picture& picture, const PlotBorder& border, Rgb colour) {
    std::vector<int> tops(static_cast<std::size_t>(picture.width), -1);
    for (int x = border.left + 1; x < border.right; ++x)
        for (int y = border.top + 1; y < border.bottom; ++y)
            if (picture.Is(x, y, colour)) {
                tops[static_cast<std::size_t>(x)] = y;
                break;
            }
    return tops;
}

// The centre columns of the trace's local maxima (plateaus included), highest first.
inline std::vector<int> TracePeaks(const std::vector<int>& tops) {
    struct Peak {
        int column;
        int top;
    };
    std::vector<Peak> peaks;
    const int n = static_cast<int>(tops.size());
    for (int x = 0; x < n; ++x) {
        if (tops[x] < 0) continue;
        int end = x;
        while (end + 1 < n && tops[end + 1] == tops[x]) ++end;
        const bool higherThanLeft = x == 0 || tops[x - 1] < 0 || tops[x - 1] > tops[x];
        const bool higherThanRight = end + 1 >= n || tops[end + 1] < 0 || tops[end + 1] > tops[x];
        if (higherThanLeft && higherThanRight) peaks.push_back({(x + end) / 2, tops[x]});
        x = end;
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.top < b.top; });
    std::vector<int> columns;
    for (const Peak& peak : peaks) columns.push_back(peak.column);
    return columns;
}

// The ends of a linear chart axis for a requested range: the chart rounds outwards to a step of
// one tenth of the nearest power of ten of the span.
struct AxisRange {
    double start = 0.0;
    double end = 0.0;
};
inline AxisRange LinearAxis(double low, double high) {
    const double step = std::pow(10.0, std::floor(std::log10(high - low) + 0.5) - 1.0);
    return {std::floor(low / step) * step, std::ceil(high / step) * step};
}

// The value of a plot column: the axis starts at the left border and ends one column beyond the
// right border.
inline double ColumnToValue(int column, const PlotBorder& border, const AxisRange& axis) {
    return axis.start +
           (column - border.left) * (axis.end - axis.start) / (border.right - border.left + 1);
}

// Writes a 16-bit stereo WAV of `seconds` at `rate`, a tone at `frequency` on the left channel and
// the same tone at half the level on the right, piece by piece, so that a long file costs the
// test little memory.
inline bool WriteStereoTone(const std::string& path, int rate, double seconds, double frequency) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const long total = std::lround(seconds * rate);
    std::vector<short> piece(2 * 65536);
    bool ok = true;
    for (long start = 0; ok && start < total; start += 65536) {
        const long count = std::min<long>(65536, total - start);
        for (long n = 0; n < count; ++n) {
            const double value =
                0.4 * 32767 * std::sin(2 * 3.141592653589793 * frequency * (start + n) / rate);
            piece[2 * n] = static_cast<short>(std::lround(value));
            piece[2 * n + 1] = static_cast<short>(std::lround(value / 2));
        }
        ok = sf_writef_short(file, piece.data(), count) == count;
    }
    sf_close(file);
    return ok;
}

inline int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace e2e
