#include "hostapp/host_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "hostapp/effect_host.h"
#include "hostapp/effect_library.h"
#include "hostapp/input_signal.h"
#include "hostapp/process_stats.h"
#include "hostapp/property_catalogue.h"
#include "hostapp/run_forecast.h"
#include "hostapp/run_warnings.h"
#include "hostapp/setting_messages.h"
#include "platform/win32/tamvero_win32.h"
#include "platform/win32/windows.h"

namespace {

// Thread messages the property thread posts to the UI thread.
constexpr UINT WM_HOST_CAPTURE = WM_APP + 1;   // handle every pending refresh, then write the PNG
constexpr UINT WM_HOST_FINISHED = WM_APP + 2;  // the run is over: destroy the effect and leave
// Posted by the processing thread: handle everything pending, then say so (UiIdle).
constexpr UINT WM_HOST_IDLE = WM_APP + 3;

// A --set resolved against the declarations.
struct ResolvedSetting {
    const PropertySetting* setting = nullptr;
    HostProperty declared;  // the declaration, for reading and showing values
    std::vector<uint8_t> bytes;
};

// Outcome of the property thread's part, read by the UI thread after it has finished.
struct RunOutcome {
    int status = EXIT_STATUS_SUCCESS;
    std::string message;  // one line for a usage error or a failure
    void Fail(int exitStatus, const std::string& text) {
        if (status != EXIT_STATUS_SUCCESS) return;  // the first error is the one reported
        status = exitStatus;
        message = text;
    }
};

// The picture request handed to the UI thread and its answer.
struct CaptureRequest {
    std::mutex mutex;
    std::condition_variable done;
    std::string path;
    bool finished = false;
    bool written = false;
};

// The UI thread brought to idle on the processing thread's request. When WaitForIdle returns, every
// message posted to the UI thread before the request has been handled (the effect's refreshes drawn,
// the paints they asked for made), so no drawing holds the chart lock until the next block posts
// again. The processing thread of the host waits here, between Process calls, never inside one.
class UiIdle {
public:
    explicit UiIdle(DWORD uiThread) : uiThread_(uiThread) {}

    // [processing-thread]
    void WaitForIdle() {
        std::uint64_t ticket = 0;
        {
            std::lock_guard lock(mutex_);
            ticket = ++requested_;
        }
        if (!PostThreadMessageA(uiThread_, WM_HOST_IDLE, 0, 0)) return;
        std::unique_lock lock(mutex_);
        reachedChanged_.wait(lock, [this, ticket] { return reached_ >= ticket; });
    }
    // [ui-thread] On WM_HOST_IDLE.
    void Reach() {
        TamveroPumpMessages();
        {
            std::lock_guard lock(mutex_);
            reached_ = requested_;
        }
        reachedChanged_.notify_all();
    }

private:
    DWORD uiThread_;
    std::mutex mutex_;
    std::condition_variable reachedChanged_;
    std::uint64_t requested_ = 0;
    std::uint64_t reached_ = 0;
};

// The picture's file, made sure of before any work: created, or an existing one opened for
// writing. A file created here is removed again when the run ends without a picture in it.
class PictureFile {
public:
    PictureFile() = default;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile() {
        if (created_ && !kept_) unlink(path_.c_str());
    }

    bool Reserve(const std::string& path, std::string& error) {
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool created = file >= 0;
        if (!created && errno == EEXIST) file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (file < 0) {
            error = "cannot write the picture to " + path + ": " + std::strerror(errno);
            return false;
        }
        close(file);
        path_ = path;
        created_ = created;
        return true;
    }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool created_ = false;
    bool kept_ = false;
};

// Lines on standard error while the run goes on; the progress bar is cleared before each line and
// redrawn at its next update.
class Console {
public:
    explicit Console(std::ostream& err) : err_(err) {}

    void Line(const std::string& text) {
        ClearProgress();
        err_ << "tamvero-host: " << text << "\n";
        err_.flush();
    }
    void Warn(const std::string& text) { Line("warning: " + text); }

    void Progress(double done, double total) {
        constexpr int BAR_WIDTH = 40;
        const double fraction = total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
        const int filled = static_cast<int>(fraction * BAR_WIDTH);
        char bar[160];
        std::snprintf(bar, sizeof bar, "\r[%.*s%*s] %3d%%  %.1f s / %.1f s", filled,
                      "########################################", BAR_WIDTH - filled, "",
                      static_cast<int>(fraction * 100.0), done, total);
        // Redrawn only when it changes: the run polls far more often than a tenth of a second.
        if (progressShown_ && shownBar_ == bar) return;
        shownBar_ = bar;
        err_ << bar;
        err_.flush();
        progressShown_ = true;
    }
    void ClearProgress() {
        if (!progressShown_) return;
        err_ << "\r" << std::string(80, ' ') << "\r";
        progressShown_ = false;
    }

private:
    std::ostream& err_;
    bool progressShown_ = false;
    std::string shownBar_;
};

// Opens the input; lines about it that matter only to a run that goes ahead are added to `notes`.
std::unique_ptr<SampleStream> OpenInput(const HostOptions& options, const SampleFormat& format,
                                        RunOutcome& outcome, std::vector<std::string>& notes) {
    std::string error;
    if (!options.inputPath.empty()) {
        SoundFileError failure = SoundFileError::NONE;
        std::unique_ptr<SampleStream> stream =
            OpenSoundFile(options.inputPath, options.channel.value_or(0),
                          options.seconds.value_or(0.0), format, failure, error);
        if (failure == SoundFileError::NO_SAMPLE_IN_TIME)
            error = "--seconds " + options.secondsText + " " + error;
        if (stream == nullptr)
            outcome.Fail(
                failure == SoundFileError::UNREADABLE ? EXIT_STATUS_FAILURE : EXIT_STATUS_USAGE,
                error);
        return stream;
    }
    const std::string spec = options.signalSpec.empty() ? DEMO_SIGNAL_SPEC : options.signalSpec;
    std::vector<SignalComponent> components;
    if (!ParseSignalSpec(spec, components, error)) {
        outcome.Fail(EXIT_STATUS_USAGE, error);
        return nullptr;
    }
    const int rate = options.sampleRate.value_or(DEMO_SAMPLE_RATE);
    const double seconds = options.seconds.value_or(DEMO_SECONDS);
    // Both within their option ranges: at most 1e12 samples.
    const double frames = std::round(seconds * rate);
    if (frames < 1.0) {
        std::ostringstream message;
        message << "--seconds " << options.secondsText << " at " << rate
                << " Hz gives no sample; give at least " << 0.5 / rate << " s";
        outcome.Fail(EXIT_STATUS_USAGE, message.str());
        return nullptr;
    }
    for (const std::string& warning : SignalWarnings(components, rate))
        notes.push_back("warning: " + warning);
    std::unique_ptr<SampleStream> stream =
        MakeSyntheticStream(components, rate, static_cast<std::uint64_t>(frames), format);
    std::ostringstream description;
    description << (options.signalSpec.empty() ? "demo signal " : "signal ") << spec << ", "
                << seconds << " s at " << rate << " Hz";
    stream->SetDescription(description.str());
    return stream;
}

bool ResolveSettings(const HostOptions& options, const PropertyCatalogue& catalogue,
                     std::vector<ResolvedSetting>& resolved, RunOutcome& outcome) {
    for (const PropertySetting& setting : options.settings) {
        const HostProperty* property = catalogue.Find(setting.name);
        if (property == nullptr) {
            const HostProperty* nearest = catalogue.Nearest(setting.name);
            outcome.Fail(
                EXIT_STATUS_USAGE,
                setting.optionText + ": no property \"" + setting.name + "\"" +
                    (nearest != nullptr ? "; the nearest declared name is \"" + nearest->name + "\""
                                        : std::string()) +
                    "; --list-properties shows the names and indices");
            return false;
        }
        const ParsedValue parsed = ParsePropertyValue(*property, setting.value);
        if (!parsed.error.empty()) {
            outcome.Fail(EXIT_STATUS_USAGE, setting.optionText + ": " + parsed.error);
            return false;
        }
        resolved.push_back({&setting, *property, parsed.bytes});
    }
    return true;
}

// A value of the property shown as the host shows it.
std::string ShowValue(const HostProperty& declared, const std::vector<uint8_t>& bytes) {
    HostProperty shown = declared;
    shown.value = bytes;
    return FormatPropertyValue(shown);
}

// One change through the host's property interface; a greyed-out property is refused as the host's
// own user interface would, saying what greys it. Every value is read back: the effect clamps and
// rounds what it is given, and may change other properties with it; a line in `lines` says where it
// stored another value than the one given, and one more for each other property it changed.
bool ApplySetting(EffectHost& host, const ResolvedSetting& setting, bool running,
                  RunOutcome& outcome, std::vector<std::string>& lines) {
    const std::string& optionText = setting.setting->optionText;
    const std::string name = PropertyDisplayName(setting.declared);
    if (!host.IsEditable(setting.declared.index)) {
        outcome.Fail(EXIT_STATUS_USAGE,
                     optionText + ": " +
                         ReadOnlyRefusal(host.Catalogue(), setting.declared, running, false));
        return false;
    }
    // Every value read anew, announced or not, before and after: what the change is compared by.
    const PropertyCatalogue before = host.ReadEveryValue();
    if (!host.SetProperty(setting.declared.index, setting.bytes)) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed on " + optionText);
        return false;
    }
    const PropertyCatalogue after = host.ReadEveryValue();
    const HostProperty* set = after.FindByIndex(setting.declared.index);
    const std::vector<uint8_t> stored = set != nullptr ? set->value : std::vector<uint8_t>();
    if (stored != setting.bytes)
        lines.push_back(optionText + ": the effect stored " + ShowValue(setting.declared, stored) +
                        " for " + name + ", not " + ShowValue(setting.declared, setting.bytes));
    for (const std::string& line : ConsequenceLines(before, after, setting.declared.index))
        lines.push_back(optionText + ": " + line);
    return true;
}

// Start settles some values (the refresh time is at least one block): a line for each property
// set before the run whose value Start changed.
void ReportStartChanges(const std::vector<ResolvedSetting>& settings,
                        const PropertyCatalogue& before, const PropertyCatalogue& after,
                        Console& console) {
    std::set<int32_t> reported;
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        const int32_t index = it->declared.index;
        if (it->setting->atSeconds || !reported.insert(index).second) continue;
        const HostProperty* old = before.FindByIndex(index);
        const HostProperty* now = after.FindByIndex(index);
        if (old == nullptr || now == nullptr || old->value == now->value) continue;
        console.Line(it->setting->optionText + ": the effect changed " + PropertyDisplayName(*now) +
                     " to " + FormatPropertyValue(*now) + " when the run started (it was " +
                     FormatPropertyValue(*old) + ")");
    }
}

void PrintPropertyList(const PropertyCatalogue& catalogue, std::ostream& out) {
    std::size_t width = 0;
    for (const HostProperty& property : catalogue.All())
        width = std::max(width, property.name.size());
    out << catalogue.All().size() << " properties:\n";
    for (const PropertyCatalogue::Group& group : catalogue.Grouped()) {
        if (group.title != nullptr)
            out << PropertyText(*group.title) << "  [" << group.title->index << "]\n";
        for (const HostProperty* property : group.members) {
            std::string name = property->name;
            name.resize(width, ' ');
            out << "  [" << (property->index < 10 ? " " : "") << property->index << "] " << name
                << "  " << DescribePropertyType(*property) << ", "
                << (property->enabled ? "editable" : "greyed out") << " = "
                << FormatPropertyValue(*property) << "\n";
        }
    }
}

// Everything the property thread needs.
struct PropertyThreadContext {
    const HostOptions* options = nullptr;
    EffectHost* host = nullptr;
    SampleStream* stream = nullptr;
    DWORD uiThread = 0;
    UiIdle* uiIdle = nullptr;
    CaptureRequest* capture = nullptr;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    RunOutcome outcome;
    bool pictureWritten = false;
    // Lines said only once the run is sure to go ahead: a refused run shows its refusal alone.
    std::vector<std::string> heldLines;
};

// What the processing thread reports while it streams the input, and the hand-over of timed
// changes: the processing thread stops before the first block that starts at or after the next
// change's time and waits until the property thread has made the changes due there. So a change
// lands before the same block in every run.
struct StreamProgress {
    std::atomic<std::size_t> blocksDone{0};
    std::atomic<std::uint64_t> framesDone{0};  // input samples fed, without the padding
    std::atomic<bool> finished{false};
    std::atomic<bool> abort{false};
    std::string failure;  // written by the processing thread, read after it has ended

    std::mutex mutex;
    std::condition_variable changed;
    double nextChangeSeconds = std::numeric_limits<double>::infinity();  // under mutex
    std::optional<double> changesDueAt;  // the position the processing thread waits at

    // [processing-thread] Before the block that starts at position seconds (or after the last
    // block): waits while the changes due by then are made. False once the run is aborted.
    bool AwaitChanges(double position) {
        std::unique_lock lock(mutex);
        if (!(nextChangeSeconds <= position)) return !abort.load();
        changesDueAt = position;
        changed.notify_all();
        changed.wait(lock, [this] { return !changesDueAt || abort.load(); });
        return !abort.load();
    }
    // [property-thread] The changes due at the waiting position are made.
    void ChangesMade(double next) {
        {
            std::lock_guard lock(mutex);
            nextChangeSeconds = next;
            changesDueAt.reset();
        }
        changed.notify_all();
    }
    void Finish() {
        {
            std::lock_guard lock(mutex);
            finished.store(true);
        }
        changed.notify_all();
    }
    void Abort() {
        {
            std::lock_guard lock(mutex);
            abort.store(true);
        }
        changed.notify_all();
    }
};

// The two block buffers: the block handed to Process and the next one, read ahead.
struct BlockBuffers {
    std::vector<double> current;
    std::vector<double> next;
};

// The processing thread: one Process call per block of the input, paced at the input's rate with
// --realtime. Unpaced, each block finds the UI thread idle, so the effect never meets the chart
// while it draws and every refresh lands on the block it is due at: the same input and settings
// give the same picture. Paced, the last block does (the next block is read ahead to know it), so
// that the input's last refresh is not refused for a drawing still under way.
void ProcessingThreadMain(const PropertyThreadContext& context, BlockBuffers& blocks,
                          ProcessTimings& timings, StreamProgress& progress) {
    try {
        const std::size_t length = blocks.current.size();
        const int sampleRate = context.stream->SampleRate();
        const double blockSeconds = static_cast<double>(length) / sampleRate;
        const bool paced = context.options->realtime;
        const auto started = std::chrono::steady_clock::now();
        std::size_t frames = context.stream->ReadBlock(blocks.current.data(), length);
        std::size_t index = 0;
        for (; frames > 0; ++index) {
            const std::size_t nextFrames = context.stream->ReadBlock(blocks.next.data(), length);
            const double position = blockSeconds * static_cast<double>(index);
            if (!progress.AwaitChanges(position)) break;
            if (paced)
                std::this_thread::sleep_until(
                    started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(position)));
            if (!paced || nextFrames == 0) context.uiIdle->WaitForIdle();
            timings.Record(context.host->ProcessBlock(blocks.current.data()));
            progress.framesDone.fetch_add(frames);
            progress.blocksDone.store(index + 1);
            blocks.current.swap(blocks.next);
            frames = nextFrames;
        }
        // A change timed after the start of the last block is made once the input is over.
        if (frames == 0) progress.AwaitChanges(blockSeconds * static_cast<double>(index));
    } catch (const std::bad_alloc&) {
        progress.failure = "the run stopped: not enough memory";
    } catch (const std::exception& error) {
        progress.failure = std::string("the run stopped: ") + error.what();
    } catch (...) {
        progress.failure = "the run stopped: the effect failed in Process";
    }
    progress.Finish();
}

// Joins the processing thread on every way out of the run, asking it to stop first.
class ProcessingThread {
public:
    ProcessingThread(const PropertyThreadContext& context, BlockBuffers& blocks,
                     ProcessTimings& timings, StreamProgress& progress)
        : progress_(progress),
          thread_(ProcessingThreadMain, std::cref(context), std::ref(blocks), std::ref(timings),
                  std::ref(progress)) {}
    ~ProcessingThread() {
        if (!thread_.joinable()) return;
        progress_.Abort();
        thread_.join();
    }
    void Join() { thread_.join(); }
    ProcessingThread(const ProcessingThread&) = delete;
    ProcessingThread& operator=(const ProcessingThread&) = delete;

private:
    StreamProgress& progress_;
    std::thread thread_;
};

FeedConditions FeedOf(const PropertyThreadContext& context, std::uint64_t framesDone = 0) {
    return {context.options->blockLength, context.stream->SampleRate(),
            context.stream->FrameCount(), framesDone};
}

std::set<RunWarning> KindsOf(const std::vector<Warning>& warnings) {
    std::set<RunWarning> kinds;
    for (const Warning& warning : warnings) kinds.insert(warning.kind);
    return kinds;
}

bool RunBlocks(PropertyThreadContext& context, const std::vector<ResolvedSetting>& timedSettings,
               std::set<RunWarning> activeWarnings, ProcessTimings& timings,
               StreamProgress& progress, Console& console) {
    const HostOptions& options = *context.options;
    const int sampleRate = context.stream->SampleRate();
    const double blockSeconds = static_cast<double>(options.blockLength) / sampleRate;
    const double totalSeconds = static_cast<double>(context.stream->FrameCount()) / sampleRate;
    const bool barWanted = options.progress && isatty(STDERR_FILENO) == 1;
    RunForecast forecast(FeedOf(context).Blocks());

    const std::size_t length = static_cast<std::size_t>(options.blockLength);
    BlockBuffers blocks{std::vector<double>(length, 0.0), std::vector<double>(length, 0.0)};
    const auto runStarted = std::chrono::steady_clock::now();
    std::size_t nextTimed = 0;
    auto nextChange = [&timedSettings, &nextTimed] {
        return nextTimed < timedSettings.size() ? *timedSettings[nextTimed].setting->atSeconds
                                                : std::numeric_limits<double>::infinity();
    };
    progress.ChangesMade(nextChange());
    ProcessingThread processing(context, blocks, timings, progress);
    bool ok = true;
    while (true) {
        std::optional<double> due;
        {
            std::unique_lock lock(progress.mutex);
            progress.changed.wait_for(lock, std::chrono::milliseconds(20), [&progress] {
                return progress.changesDueAt.has_value() || progress.finished.load();
            });
            due = progress.changesDueAt;
        }
        const bool finished = progress.finished.load();
        // Timed changes are made while the processing thread waits before the block they are due
        // at; the bracket keeps Process out while the effect reconfigures.
        while (due && ok && nextTimed < timedSettings.size() &&
               *timedSettings[nextTimed].setting->atSeconds <= *due) {
            const ResolvedSetting& setting = timedSettings[nextTimed++];
            std::vector<std::string> lines;
            ok = ApplySetting(*context.host, setting, true, context.outcome, lines);
            for (const std::string& line : lines) console.Line(line);
            if (!ok) break;
            // A warning that this change brings about is given again.
            const std::vector<Warning> warnings = CheckRun(
                context.host->Catalogue(), FeedOf(context, progress.framesDone.load()), false);
            for (const Warning& warning : warnings)
                if (activeWarnings.count(warning.kind) == 0)
                    console.Warn(setting.setting->optionText + ": " + warning.text);
            activeWarnings = KindsOf(warnings);
        }
        if (!ok) progress.Abort();
        if (due) progress.ChangesMade(nextChange());
        const double position = blockSeconds * static_cast<double>(progress.blocksDone.load());
        const std::string forecastLine = forecast.Observe(
            progress.blocksDone.load(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - runStarted).count());
        if (!forecastLine.empty() && options.progress) console.Line(forecastLine);
        if (barWanted && forecast.Long())
            console.Progress(std::min(position, totalSeconds), totalSeconds);
        if (finished || !ok) break;
    }
    processing.Join();
    console.ClearProgress();
    if (!progress.failure.empty()) {
        context.outcome.Fail(EXIT_STATUS_FAILURE, progress.failure);
        return false;
    }
    const std::string readError = context.stream->Error();
    if (!readError.empty()) {
        context.outcome.Fail(EXIT_STATUS_FAILURE, readError);
        return false;
    }
    return ok;
}

bool RequestCapture(PropertyThreadContext& context, const std::string& path) {
    CaptureRequest& capture = *context.capture;
    {
        std::lock_guard lock(capture.mutex);
        capture.path = path;
        capture.finished = false;
    }
    if (!PostThreadMessageA(context.uiThread, WM_HOST_CAPTURE, 0, 0)) return false;
    std::unique_lock lock(capture.mutex);
    capture.done.wait(lock, [&capture] { return capture.finished; });
    return capture.written;
}

void PrintStats(const PropertyThreadContext& context, const ProcessTimings& timings,
                std::uint64_t inputFrames, std::ostream& out) {
    out << FormatTimingLines(timings.Summarise(), context.options->blockLength,
                             context.stream->SampleRate(), inputFrames);
    const BracketCounters counters = context.host->Counters();
    out << "brackets: " << counters.outermostBrackets << " outermost, "
        << counters.bracketsWhileRunning
        << " while running; Process calls: " << counters.processCalls
        << ", waited for a change: " << counters.processWaits
        << ", inside a bracket: " << counters.processInsideBracket << "\n";
}

// The property thread's work: declarations, settings, Start, the run, the picture, Stop.
void RunProperties(PropertyThreadContext& context) {
    const HostOptions& options = *context.options;
    EffectHost& host = *context.host;
    RunOutcome& outcome = context.outcome;
    Console console(*context.err);

    if (!host.Declare()) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed while declaring its properties");
        return;
    }
    std::vector<ResolvedSetting> settings;
    if (!ResolveSettings(options, host.Catalogue(), settings, outcome)) return;

    std::vector<ResolvedSetting> timedSettings;
    for (const ResolvedSetting& setting : settings) {
        if (setting.setting->atSeconds) {
            timedSettings.push_back(setting);
        } else if (!ApplySetting(host, setting, false, outcome, context.heldLines)) {
            return;
        }
    }
    std::stable_sort(timedSettings.begin(), timedSettings.end(),
                     [](const ResolvedSetting& a, const ResolvedSetting& b) {
                         return *a.setting->atSeconds < *b.setting->atSeconds;
                     });
    if (options.listProperties) {
        for (const std::string& line : context.heldLines) console.Line(line);
        PrintPropertyList(host.Catalogue(), *context.out);
        return;
    }

    ProcessTimings timings;
    const PropertyCatalogue beforeStart = host.Catalogue();
    if (!host.Start()) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed in Start");
        return;
    }
    const PropertyCatalogue started = host.Catalogue();
    // What the effect greys out when it starts stays so until it stops: a timed change of such a
    // property is refused now, before the first block, not when its time comes.
    for (const ResolvedSetting& setting : timedSettings)
        if (!host.IsEditable(setting.declared.index)) {
            const HostProperty* before = beforeStart.FindByIndex(setting.declared.index);
            outcome.Fail(EXIT_STATUS_USAGE,
                         setting.setting->optionText + ": " +
                             ReadOnlyRefusal(started, setting.declared, true,
                                             before != nullptr && before->enabled));
            host.Stop();
            return;
        }
    for (const std::string& line : context.heldLines) console.Line(line);
    ReportStartChanges(settings, beforeStart, started, console);
    const std::vector<Warning> warnings = CheckRun(started, FeedOf(context), true);
    for (const Warning& warning : warnings) console.Warn(warning.text);

    StreamProgress progress;
    const bool ran =
        RunBlocks(context, timedSettings, KindsOf(warnings), timings, progress, console);
    if (ran)
        for (const Warning& warning :
             CheckInputEnd(host.Catalogue(), FeedOf(context), progress.framesDone.load()))
            console.Warn(warning.text);
    // The processing thread has ended: what the samples needed is complete.
    const std::string repairs =
        DescribeRepairs(context.stream->Repairs(), context.stream->SampleRate(),
                        SampleFormatOf(options.sampleFormatBits));
    if (ran && !repairs.empty()) console.Warn(repairs);
    // The picture shows the window at the end of the input, before Stop takes the trace away.
    if (ran && !options.pngPath.empty()) {
        context.pictureWritten = RequestCapture(context, options.pngPath);
        if (!context.pictureWritten)
            outcome.Fail(EXIT_STATUS_FAILURE, "cannot write the picture to " + options.pngPath);
    }
    if (!host.Stop()) outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed in Stop");
    if (ran && options.stats)
        PrintStats(context, timings, progress.framesDone.load(), *context.out);
}

// The property thread: its work, and whatever ends it, then the word to the UI thread to leave.
void PropertyThreadMain(PropertyThreadContext& context) {
    try {
        RunProperties(context);
    } catch (const std::bad_alloc&) {
        context.outcome.Fail(EXIT_STATUS_FAILURE, "not enough memory for the run");
    } catch (const std::exception& error) {
        context.outcome.Fail(EXIT_STATUS_FAILURE, error.what());
    } catch (...) {
        context.outcome.Fail(EXIT_STATUS_FAILURE, "the run stopped on an unknown failure");
    }
    PostThreadMessageA(context.uiThread, WM_HOST_FINISHED, 0, 0);
}

// The UI thread's message loop, until the property thread says the run is over.
void RunMessageLoop(HWND effectWindow, CaptureRequest& capture, UiIdle& idle) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_HOST_FINISHED) break;
        if (message.hwnd == nullptr && message.message == WM_HOST_IDLE) {
            idle.Reach();
            continue;
        }
        if (message.hwnd == nullptr && message.message == WM_HOST_CAPTURE) {
            // Every refresh the effect posted before the request is handled before the picture.
            TamveroPumpMessages();
            std::lock_guard lock(capture.mutex);
            capture.written = TamveroWriteWindowPng(effectWindow, capture.path.c_str()) != FALSE;
            capture.finished = true;
            capture.done.notify_all();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int RunHost(const HostOptions& options, std::ostream& out, std::ostream& err) {
    auto report = [&out, &err](const RunOutcome& outcome) {
        if (!outcome.message.empty()) err << "tamvero-host: " << outcome.message << "\n";
        out.flush();
        err.flush();
        return outcome.status;
    };
    const SampleFormat format = SampleFormatOf(options.sampleFormatBits);
    RunOutcome early;
    std::vector<std::string> inputNotes;
    const std::unique_ptr<SampleStream> stream = OpenInput(options, format, early, inputNotes);
    if (stream == nullptr) return report(early);
    const double inputSeconds =
        static_cast<double>(stream->FrameCount()) / static_cast<double>(stream->SampleRate());
    for (const PropertySetting& setting : options.settings)
        if (setting.atSeconds && *setting.atSeconds >= inputSeconds) {
            early.Fail(EXIT_STATUS_USAGE, setting.optionText + ": the input ends at " +
                                              std::to_string(inputSeconds) + " s");
            return report(early);
        }
    // A picture that cannot be written is found before any work is done.
    PictureFile picture;
    std::string error;
    if (!options.listProperties && !options.pngPath.empty() &&
        !picture.Reserve(options.pngPath, error)) {
        early.Fail(EXIT_STATUS_FAILURE, error);
        return report(early);
    }

    const std::string effectPath =
        options.effectPath.empty() ? DefaultEffectPath() : options.effectPath;
    EffectLibrary library;
    if (!library.Open(effectPath, error)) {
        early.Fail(EXIT_STATUS_FAILURE, error);
        return report(early);
    }
    const EffectLibrary::Description description = library.Describe();
    out << "effect: " << description.name << ", type code " << description.typeCode << " ("
        << effectPath << ")\n";
    out << "input: " << stream->Description() << ", blocks of " << options.blockLength
        << " samples, " << format.bits << "-bit\n";

    StreamSettings streamSettings;
    streamSettings.blockLength = options.blockLength;
    streamSettings.sampleRate = stream->SampleRate();
    streamSettings.sampleFormatBits = format.bits;
    EffectHost host(streamSettings);

    PropertyThreadContext context;
    context.options = &options;
    context.host = &host;
    context.stream = stream.get();
    context.out = &out;
    context.err = &err;
    context.heldLines = inputNotes;
    CaptureRequest capture;
    context.capture = &capture;
    context.uiThread = GetCurrentThreadId();
    UiIdle uiIdle(context.uiThread);
    context.uiIdle = &uiIdle;

    // The UI thread creates the effect, shows its window and runs the message loop.
    const bool created = host.Create(library.loadEffect(), nullptr);
    if (created) {
        if (HWND window = host.EffectWindow()) ShowWindow(window, SW_SHOWNORMAL);
        TamveroPumpMessages();
        std::thread propertyThread(PropertyThreadMain, std::ref(context));
        RunMessageLoop(host.EffectWindow(), capture, uiIdle);
        propertyThread.join();
    }
    host.Destroy();

    if (context.pictureWritten) {
        picture.Keep();
        out << "picture: " << options.pngPath << "\n";
    }
    const std::vector<std::string> effectErrors = host.Errors();
    for (const std::string& effectError : effectErrors)
        err << "tamvero-host: effect error: " << effectError << "\n";
    if (host.OutOfMemory())
        context.outcome.Fail(EXIT_STATUS_FAILURE,
                             "the effect could not be created: not enough memory");
    if (!created) context.outcome.Fail(EXIT_STATUS_FAILURE, "the effect could not be created");
    if (!effectErrors.empty() && context.outcome.status == EXIT_STATUS_SUCCESS)
        context.outcome.Fail(EXIT_STATUS_FAILURE, "the effect broke the host protocol");
    return report(context.outcome);
}
