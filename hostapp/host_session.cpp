#include "hostapp/host_session.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "hostapp/effect_host.h"
#include "hostapp/effect_library.h"
#include "hostapp/input_signal.h"
#include "hostapp/process_stats.h"
#include "hostapp/property_catalogue.h"
#include "platform/win32/tamvero_win32.h"
#include "platform/win32/windows.h"

namespace {

// Thread messages the property thread posts to the UI thread.
constexpr UINT WM_HOST_CAPTURE = WM_APP + 1;   // handle every pending refresh, then write the PNG
constexpr UINT WM_HOST_FINISHED = WM_APP + 2;  // the run is over: destroy the effect and leave

// Inputs longer than this get a progress bar on a terminal.
constexpr double PROGRESS_MIN_SECONDS = 3.0;

// A --set resolved against the declarations.
struct ResolvedSetting {
    const PropertySetting* setting = nullptr;
    int32_t index = 0;
    std::string displayName;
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

bool ReadInput(const HostOptions& options, const SampleFormat& format, InputSignal& signal,
               RunOutcome& outcome) {
    std::string error;
    if (!options.inputPath.empty()) {
        const SoundFileError result =
            ReadSoundFile(options.inputPath, options.channel.value_or(0),
                          options.seconds.value_or(0.0), format, signal, error);
        if (result == SoundFileError::BAD_CHANNEL) outcome.Fail(EXIT_STATUS_USAGE, error);
        if (result == SoundFileError::UNREADABLE) outcome.Fail(EXIT_STATUS_FAILURE, error);
        return result == SoundFileError::NONE;
    }
    const std::string spec = options.signalSpec.empty() ? DEMO_SIGNAL_SPEC : options.signalSpec;
    std::vector<SignalComponent> components;
    if (!ParseSignalSpec(spec, components, error)) {
        outcome.Fail(EXIT_STATUS_USAGE, error);
        return false;
    }
    const int rate = options.sampleRate.value_or(DEMO_SAMPLE_RATE);
    const double seconds = options.seconds.value_or(DEMO_SECONDS);
    const double frames = std::round(seconds * rate);
    if (frames < 1.0 || frames > 1e9) {
        outcome.Fail(EXIT_STATUS_USAGE, "--seconds gives " + std::to_string(frames) +
                                            " samples; the signal needs 1 to 1e9 samples");
        return false;
    }
    signal = SynthesizeSignal(components, rate, static_cast<std::size_t>(frames), format);
    std::ostringstream description;
    description << (options.signalSpec.empty() ? "demo signal " : "signal ") << spec << ", "
                << seconds << " s at " << rate << " Hz";
    signal.description = description.str();
    return true;
}

bool ResolveSettings(const HostOptions& options, const PropertyCatalogue& catalogue,
                     std::vector<ResolvedSetting>& resolved, RunOutcome& outcome) {
    for (const PropertySetting& setting : options.settings) {
        const HostProperty* property = catalogue.Find(setting.name);
        if (property == nullptr) {
            outcome.Fail(EXIT_STATUS_USAGE,
                         setting.optionText + ": no property \"" + setting.name +
                             "\"; --list-properties shows the names and indices");
            return false;
        }
        const ParsedValue parsed = ParsePropertyValue(*property, setting.value);
        if (!parsed.error.empty()) {
            outcome.Fail(EXIT_STATUS_USAGE, setting.optionText + ": " + parsed.error);
            return false;
        }
        resolved.push_back(
            {&setting, property->index, PropertyDisplayName(*property), parsed.bytes});
    }
    return true;
}

// One change through the host's property interface; a greyed-out property is refused as the host's
// own user interface would.
bool ApplySetting(EffectHost& host, const ResolvedSetting& setting, RunOutcome& outcome) {
    if (!host.IsEditable(setting.index)) {
        outcome.Fail(EXIT_STATUS_USAGE, setting.setting->optionText + ": " + setting.displayName +
                                            " is read-only now (greyed out by the effect)");
        return false;
    }
    if (!host.SetProperty(setting.index, setting.bytes)) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed on " + setting.setting->optionText);
        return false;
    }
    return true;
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

// Progress on standard error, redrawn in place.
void ShowProgress(double done, double total) {
    constexpr int BAR_WIDTH = 40;
    const double fraction = total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %.1f s / %.1f s", filled,
                 "########################################", BAR_WIDTH - filled, "",
                 static_cast<int>(fraction * 100.0), done, total);
    std::fflush(stderr);
}

// Everything the property thread needs.
struct PropertyThreadContext {
    const HostOptions* options = nullptr;
    EffectHost* host = nullptr;
    const InputSignal* signal = nullptr;
    std::vector<double> blocks;  // the signal padded with zeros to whole blocks
    std::size_t blockCount = 0;
    DWORD uiThread = 0;
    CaptureRequest* capture = nullptr;
    std::ostream* out = nullptr;
    RunOutcome outcome;
};

// The processing thread: one Process call per block, paced at the signal's rate with --realtime.
void ProcessingThreadMain(PropertyThreadContext& context, ProcessTimings& timings,
                          std::atomic<std::size_t>& blocksDone, const std::atomic<bool>& abort) {
    const int blockLength = context.options->blockLength;
    const double blockSeconds = static_cast<double>(blockLength) / context.signal->sampleRate;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t block = 0; block < context.blockCount && !abort.load(); ++block) {
        if (context.options->realtime)
            std::this_thread::sleep_until(
                started +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(blockSeconds * static_cast<double>(block))));
        timings.Record(block, context.host->ProcessBlock(&context.blocks[block * blockLength]));
        blocksDone.store(block + 1);
    }
}

bool RunBlocks(PropertyThreadContext& context, const std::vector<ResolvedSetting>& timedSettings,
               ProcessTimings& timings) {
    const HostOptions& options = *context.options;
    const double blockSeconds =
        static_cast<double>(options.blockLength) / context.signal->sampleRate;
    const double totalSeconds = blockSeconds * static_cast<double>(context.blockCount);
    const bool progress =
        options.progress && isatty(STDERR_FILENO) == 1 && totalSeconds > PROGRESS_MIN_SECONDS;

    std::atomic<std::size_t> blocksDone{0};
    std::atomic<bool> abort{false};
    std::thread processing(ProcessingThreadMain, std::ref(context), std::ref(timings),
                           std::ref(blocksDone), std::cref(abort));
    std::size_t nextTimed = 0;
    bool ok = true;
    while (true) {
        const std::size_t done = blocksDone.load();
        const double position = blockSeconds * static_cast<double>(done);
        // Timed changes are made while the processing thread goes on; the bracket keeps Process
        // out while the effect reconfigures.
        while (ok && nextTimed < timedSettings.size() &&
               *timedSettings[nextTimed].setting->atSeconds <= position) {
            ok = ApplySetting(*context.host, timedSettings[nextTimed], context.outcome);
            ++nextTimed;
        }
        if (!ok) abort.store(true);
        if (progress) ShowProgress(position, totalSeconds);
        if (done >= context.blockCount || !ok) break;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(nextTimed < timedSettings.size() ? 1 : 20));
    }
    processing.join();
    if (progress) std::fprintf(stderr, "\r%*s\r", 80, "");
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
                std::ostream& out) {
    const ProcessTimings::Summary summary = timings.Summarise(context.blockCount);
    out << FormatTimingLines(summary, context.options->blockLength, context.signal->sampleRate);
    const BracketCounters counters = context.host->Counters();
    out << "brackets: " << counters.outermostBrackets << " outermost, "
        << counters.bracketsWhileRunning
        << " while running; Process calls: " << counters.processCalls
        << ", waited for a change: " << counters.processWaits
        << ", inside a bracket: " << counters.processInsideBracket << "\n";
}

// The property thread: declarations, settings, Start, the run, the picture, Stop.
void PropertyThreadMain(PropertyThreadContext& context) {
    const HostOptions& options = *context.options;
    EffectHost& host = *context.host;
    RunOutcome& outcome = context.outcome;
    auto finish = [&context]() { PostThreadMessageA(context.uiThread, WM_HOST_FINISHED, 0, 0); };

    if (!host.Declare()) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed while declaring its properties");
        return finish();
    }
    const PropertyCatalogue declared = host.Catalogue();
    std::vector<ResolvedSetting> settings;
    if (!ResolveSettings(options, declared, settings, outcome)) return finish();

    std::vector<ResolvedSetting> timedSettings;
    for (const ResolvedSetting& setting : settings) {
        if (setting.setting->atSeconds) {
            timedSettings.push_back(setting);
        } else if (!ApplySetting(host, setting, outcome)) {
            return finish();
        }
    }
    std::stable_sort(timedSettings.begin(), timedSettings.end(),
                     [](const ResolvedSetting& a, const ResolvedSetting& b) {
                         return *a.setting->atSeconds < *b.setting->atSeconds;
                     });
    if (options.listProperties) {
        PrintPropertyList(host.Catalogue(), *context.out);
        return finish();
    }

    ProcessTimings timings(context.blockCount);
    if (!host.Start()) {
        outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed in Start");
        return finish();
    }
    const bool ran = RunBlocks(context, timedSettings, timings);
    // The picture shows the window at the end of the input, before Stop takes the trace away.
    if (ran && !options.pngPath.empty() && !RequestCapture(context, options.pngPath))
        outcome.Fail(EXIT_STATUS_FAILURE, "cannot write the picture to " + options.pngPath);
    if (!host.Stop()) outcome.Fail(EXIT_STATUS_FAILURE, "the effect failed in Stop");
    if (ran && options.stats) PrintStats(context, timings, *context.out);
    finish();
}

// The UI thread's message loop, until the property thread says the run is over.
void RunMessageLoop(HWND effectWindow, CaptureRequest& capture) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_HOST_FINISHED) break;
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
    InputSignal signal;
    if (!ReadInput(options, format, signal, early)) return report(early);
    const double inputSeconds = static_cast<double>(signal.samples.size()) / signal.sampleRate;
    for (const PropertySetting& setting : options.settings)
        if (setting.atSeconds && *setting.atSeconds >= inputSeconds) {
            early.Fail(EXIT_STATUS_USAGE, setting.optionText + ": the input ends at " +
                                              std::to_string(inputSeconds) + " s");
            return report(early);
        }

    const std::string effectPath =
        options.effectPath.empty() ? DefaultEffectPath() : options.effectPath;
    EffectLibrary library;
    std::string error;
    if (!library.Open(effectPath, error)) {
        early.Fail(EXIT_STATUS_FAILURE, error);
        return report(early);
    }
    const EffectLibrary::Description description = library.Describe();
    out << "effect: " << description.name << ", type code " << description.typeCode << " ("
        << effectPath << ")\n";
    out << "input: " << signal.description << ", blocks of " << options.blockLength << " samples, "
        << format.bits << "-bit\n";

    StreamSettings stream;
    stream.blockLength = options.blockLength;
    stream.sampleRate = signal.sampleRate;
    stream.sampleFormatBits = format.bits;
    EffectHost host(stream);

    PropertyThreadContext context;
    context.options = &options;
    context.host = &host;
    context.signal = &signal;
    context.out = &out;
    context.blockCount =
        (signal.samples.size() + static_cast<std::size_t>(options.blockLength) - 1) /
        static_cast<std::size_t>(options.blockLength);
    context.blocks = signal.samples;
    context.blocks.resize(context.blockCount * static_cast<std::size_t>(options.blockLength), 0.0);
    CaptureRequest capture;
    context.capture = &capture;
    context.uiThread = GetCurrentThreadId();

    // The UI thread creates the effect, shows its window and runs the message loop.
    const bool created = host.Create(library.loadEffect(), nullptr);
    if (created) {
        if (HWND window = host.EffectWindow()) ShowWindow(window, SW_SHOWNORMAL);
        TamveroPumpMessages();
        std::thread propertyThread(PropertyThreadMain, std::ref(context));
        RunMessageLoop(host.EffectWindow(), capture);
        propertyThread.join();
    }
    host.Destroy();

    if (!options.pngPath.empty() && context.outcome.status == EXIT_STATUS_SUCCESS &&
        !options.listProperties)
        out << "picture: " << options.pngPath << "\n";
    const std::vector<std::string> effectErrors = host.Errors();
    for (const std::string& effectError : effectErrors)
        err << "tamvero-host: effect error: " << effectError << "\n";
    if (!created) context.outcome.Fail(EXIT_STATUS_FAILURE, "the effect could not be created");
    if (!effectErrors.empty() && context.outcome.status == EXIT_STATUS_SUCCESS)
        context.outcome.Fail(EXIT_STATUS_FAILURE, "the effect broke the host protocol");
    return report(context.outcome);
}
