#include "hostapp/command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

bool ParseWholeInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    if (parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseWholeDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool SplitNameValue(const std::string& text, std::string& name, std::string& value) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    name = text.substr(0, equals);
    value = text.substr(equals + 1);
    return true;
}

namespace {

// Parses the text of --set-at: "SECONDS:NAME=VALUE".
bool ParseTimedSetting(const std::string& text, PropertySetting& setting) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    double at = 0.0;
    if (!ParseWholeDouble(text.substr(0, colon), at) || at < 0.0) return false;
    if (!SplitNameValue(text.substr(colon + 1), setting.name, setting.value)) return false;
    setting.atSeconds = at;
    return true;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    ParseResult result;
    HostOptions& options = result.options;
    auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options that take a value accept both "--name VALUE" and "--name=VALUE".
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            const auto equals = argument.find('=');
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                inlineValue = argument.substr(equals + 1);
            }
        }
        auto takeValue = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        auto isFlag = [&](const char* flag) { return name == flag && !inlineValue; };

        if (isFlag("--help") || isFlag("-h")) {
            options.help = true;
        } else if (isFlag("--list-properties")) {
            options.listProperties = true;
        } else if (isFlag("--stats")) {
            options.stats = true;
        } else if (isFlag("--realtime")) {
            options.realtime = true;
        } else if (isFlag("--no-progress")) {
            options.progress = false;
        } else if (name == "--effect" || name == "--input" || name == "--signal" ||
                   name == "--png") {
            std::string value;
            if (!takeValue(value)) return fail(name + " needs a value");
            if (value.empty()) return fail(name + " needs a non-empty value");
            if (name == "--effect") options.effectPath = value;
            if (name == "--input") {
                if (!options.inputPath.empty()) return fail("only one input file can be given");
                options.inputPath = value;
            }
            if (name == "--signal") options.signalSpec = value;
            if (name == "--png") options.pngPath = value;
        } else if (name == "--seconds") {
            std::string value;
            double seconds = 0.0;
            if (!takeValue(value) || !ParseWholeDouble(value, seconds) || seconds <= 0.0)
                return fail("--seconds needs a positive number of seconds");
            options.seconds = seconds;
        } else if (name == "--sample-rate" || name == "--block-length" || name == "--channel" ||
                   name == "--sample-format") {
            std::string value;
            int number = 0;
            const bool parsed = takeValue(value) && ParseWholeInt(value, number);
            if (name == "--sample-rate") {
                if (!parsed || number <= 0)
                    return fail("--sample-rate needs a positive rate in Hz");
                options.sampleRate = number;
            } else if (name == "--block-length") {
                if (!parsed || number <= 0)
                    return fail("--block-length needs a positive number of samples");
                options.blockLength = number;
            } else if (name == "--channel") {
                if (!parsed || number < 0) return fail("--channel needs a channel number from 0");
                options.channel = number;
            } else {
                if (!parsed || (number != 16 && number != 32))
                    return fail("--sample-format accepts 16 or 32");
                options.sampleFormatBits = number;
            }
        } else if (name == "--set" || name == "--set-at") {
            std::string value;
            PropertySetting setting;
            const bool timed = name == "--set-at";
            if (!takeValue(value)) return fail(name + " needs a value");
            const bool parsed = timed ? ParseTimedSetting(value, setting)
                                      : SplitNameValue(value, setting.name, setting.value);
            if (!parsed)
                return fail(timed ? "--set-at needs SECONDS:NAME=VALUE, got \"" + value + "\""
                                  : "--set needs NAME=VALUE, got \"" + value + "\"");
            setting.optionText = name + " " + value;
            options.settings.push_back(setting);
        } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
            return fail("unknown option " + argument + " (see --help)");
        } else {
            if (!options.inputPath.empty()) return fail("only one input file can be given");
            options.inputPath = argument;
        }
    }

    if (options.help) return result;
    if (!options.inputPath.empty()) {
        if (!options.signalSpec.empty())
            return fail("give either an input file or --signal, not both");
        if (options.sampleRate)
            return fail(
                "--sample-rate applies to synthetic signals; a sound file plays at its own rate");
    } else if (options.channel) {
        return fail("--channel applies to sound files only");
    }
    return result;
}

std::string HelpText(const std::string& programName) {
    return "Usage: " + programName +
           " [OPTIONS] [INPUT]\n"
           "Loads the spectrum-estimation effect, feeds it a sound file or a synthetic signal "
           "block by\n"
           "block, and shows its chart; the picture of the effect's window can be written as PNG.\n"
           "Without an input it runs the demo signal: 300 Hz and 320 Hz at 0.4 of full scale over\n"
           "white noise at -40 dB, 2 seconds at 48000 Hz.\n"
           "\n"
           "Input:\n"
           "  INPUT, --input FILE    sound file read with libsndfile (WAV, FLAC, AIFF, ...) at its "
           "own\n"
           "                         sample rate\n"
           "  --channel N            channel of the sound file to analyse (default 0)\n"
           "  --signal SPEC          synthetic signal: comma-separated parts sine:HZ:AMPLITUDE\n"
           "                         (amplitude as a fraction of full scale) and noise:DB (white "
           "noise,\n"
           "                         RMS level in dB relative to full scale),\n"
           "                         e.g. \"sine:300:0.4,sine:320:0.4,noise:-40\"\n"
           "  --seconds S            length of a synthetic signal (default 2); with a sound file, "
           "read\n"
           "                         at most S seconds\n"
           "  --sample-rate HZ       sample rate of a synthetic signal (default 48000)\n"
           "  --block-length N       samples per block handed to the effect (default 2048)\n"
           "  --sample-format 16|32  integer sample format the host announces (default 16)\n"
           "\n"
           "Effect:\n"
           "  --effect FILE          effect library to load (default: libbrontavelle.so built "
           "beside\n"
           "                         this program)\n"
           "  --set NAME=VALUE       set a property before the run starts; repeatable, applied in "
           "order.\n"
           "                         NAME is the declared name or the property's index; VALUE is "
           "read by\n"
           "                         the property's type: a number, a choice by its label "
           "(\"ESPRIT\"),\n"
           "                         a switch by its labels or 1/0\n"
           "  --set-at S:NAME=VALUE  the same change made while running, when the input reaches S "
           "seconds\n"
           "  --list-properties      print every declared property with its type, limits or "
           "choices,\n"
           "                         state and value, grouped under their titles, and exit\n"
           "\n"
           "Output:\n"
           "  --png FILE             write the effect's window as it stands at the end of the "
           "input\n"
           "  --stats                print the number of blocks, the minimum, median and maximum "
           "time of\n"
           "                         one Process call, the real-time factor and the bracket "
           "counters\n"
           "  --realtime             pace the blocks at the input's sample rate (default: as fast "
           "as the\n"
           "                         effect takes them)\n"
           "  --no-progress          no progress bar (it is shown on a terminal for inputs over 3 "
           "s)\n"
           "  -h, --help             show this text\n"
           "\n"
           "Exit status: 0 success, 1 failure (unreadable file, unusable effect library, effect "
           "error),\n"
           "2 usage error (bad option, unknown property, value the property does not accept).\n";
}
