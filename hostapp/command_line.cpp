/*
 * Turns the program's arguments into a HostOptions record or a one-line error, and holds the
 * strict number readers used on the way. ParseCommandLine walks the arguments once, stops at the
 * first bad one, and checks combinations of options only after the walk, when their order no
 * longer matters. Numbers pass a grammar check before the C library converts them; when one is
 * refused, WhatIsWrong reads the same text again to find the reason for the message. Failures are
 * reported through return values, and the readers leave the caller's number untouched when they
 * refuse.
 */
#include "hostapp/command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Narrows a begin and end pair from both sides. In a text of blanks alone the first loop runs
// begin up to end, the second stops at once, and the result is empty.
std::string WithoutSurroundingBlanks(const std::string& text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves past a run of digits; false when there is none.
bool SkipDigits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    // The position is an in-out argument: it stays where it was when no digit is found, so the
    // caller can go on testing the same character.
    return at > start;
}

// A decimal number: an optional sign, digits with an optional point (or a point and digits) and,
// when fractions are allowed, an optional exponent. Nothing else: no hexadecimal, no "inf".
bool IsDecimalNumber(std::string_view text, bool allowFraction) {
    // One cursor moves through the text, and each part of the grammar advances it only when that
    // part is present.
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool digits = SkipDigits(text, at);
    if (allowFraction && at < text.size() && text[at] == '.') {
        ++at;
        // SkipDigits has to stand on the left of the ||, or digits before the point would
        // short-circuit it and the fraction would never be skipped. "5." and ".5" both pass; a
        // lone "." has digits on neither side and fails.
        digits = SkipDigits(text, at) || digits;
    }
    if (!digits) return false;
    if (allowFraction && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused rather
        // than read as 1.
        if (!SkipDigits(text, at)) return false;
    }
    // Text left over after the number refuses the whole: "12Hz" stops at position 2 of 4.
    return at == text.size();
}

// How a text reads as a double: not a decimal number, one beyond the range of a double, one too
// close to zero for a normal double (kept as the subnormal or zero it rounds to), or a number.
enum class DecimalReading { NOT_A_NUMBER, BEYOND_RANGE, BELOW_NORMAL, NUMBER };

// Writes value only for NUMBER and BELOW_NORMAL; for the other two readings the caller's variable
// keeps what it held.
DecimalReading ReadDecimal(const std::string& text, double& value) {
    const std::string number = WithoutSurroundingBlanks(text);
    // The grammar goes first because strtod itself would accept hexadecimal, "inf" and "nan", and
    // would stop quietly at trailing text.
    if (!IsDecimalNumber(number, true)) return DecimalReading::NOT_A_NUMBER;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise turn a normal number into BELOW_NORMAL.
    errno = 0;
    const double parsed = std::strtod(number.c_str(), nullptr);
    // Overflow comes back as an infinity of either sign. Since the grammar has already refused
    // "inf", a result that is not finite can only mean a number too large to hold.
    if (!std::isfinite(parsed)) return DecimalReading::BEYOND_RANGE;
    value = parsed;
    // strtod says ERANGE for a result below the normal range too; that is still the number, as
    // near as a double holds it.
    return errno == ERANGE ? DecimalReading::BELOW_NORMAL : DecimalReading::NUMBER;
}

}  // namespace

bool ParseWholeInt(const std::string& text, int& value) {
    const std::string number = WithoutSurroundingBlanks(text);
    if (!IsDecimalNumber(number, false)) return false;
    errno = 0;
    const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
    // Two limits are tested. strtoll reports ERANGE beyond long long, while "3000000000" converts
    // without an error and is caught by the INT_MAX comparison.
    if (errno != 0 || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseWholeDouble(const std::string& text, double& value) {
    const DecimalReading reading = ReadDecimal(text, value);
    // BELOW_NORMAL counts as success: "1e-400" is accepted and gives 0.
    return reading == DecimalReading::NUMBER || reading == DecimalReading::BELOW_NORMAL;
}

bool IsBeyondDoubleRange(const std::string& text) {
    double value = 0.0;
    return ReadDecimal(text, value) == DecimalReading::BEYOND_RANGE;
}

bool SplitNameValue(const std::string& text, std::string& name, std::string& value) {
    const auto equals = text.find('=');
    // A '=' at position 0 would give an empty name. An empty value is allowed: "title=" gives
    // "title" and "".
    if (equals == std::string::npos || equals == 0) return false;
    name = text.substr(0, equals);
    // Only the first '=' separates, so "a=b=c" gives the name "a" and the value "b=c". Neither
    // part is trimmed.
    value = text.substr(equals + 1);
    return true;
}

namespace {

// Parses the text of --set-at: "SECONDS:NAME=VALUE".
bool ParseTimedSetting(const std::string& text, PropertySetting& setting) {
    // The first colon ends the time, so later colons stay in the name or the value. "1.5:Grid=1"
    // gives 1.5 seconds, the name "Grid" and the value "1".
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    double at = 0.0;
    if (!ParseWholeDouble(text.substr(0, colon), at) || at < 0.0) return false;
    if (!SplitNameValue(text.substr(colon + 1), setting.name, setting.value)) return false;
    // The presence of atSeconds is what marks a setting as timed; plain --set leaves it unset.
    setting.atSeconds = at;
    return true;
}

// Prints without a decimal point or exponent, so 1e6 appears as 1000000. The callers pass the
// seconds limit or values of at most 2^53 in size, which fit the 48 characters easily.
std::string FormatWhole(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// Whole numbers a double holds exactly: up to 2^53 in size every whole number written in decimal
// is the double it reads as; beyond, the double may be another number than the one written.
constexpr double LARGEST_EXACT_WHOLE = 9007199254740992.0;

// Why a value given to a numeric option is refused: not a number, not whole, or out of the range
// [low, high] (low itself is refused for an open range, --seconds). The value is quoted as given.
std::string WhatIsWrong(const std::string& given, bool whole, double low, double high) {
    // The tests run from the most basic reason to the most specific, and later ones rely on
    // earlier ones having returned: past the two readings below, number holds a finite value.
    const std::string quoted = "\"" + given + "\"";
    double number = 0.0;
    const DecimalReading reading = ReadDecimal(given, number);
    if (reading == DecimalReading::NOT_A_NUMBER) return quoted + " is not a number";
    // The sign is taken from the text because no number was stored: "-1e999" is too small, "1e999"
    // too large. Indexing the trimmed text is valid since it passed the grammar and so is not
    // empty.
    if (reading == DecimalReading::BEYOND_RANGE)
        return quoted +
               (WithoutSurroundingBlanks(given)[0] == '-' ? " is too small" : " is too large");
    int integer = 0;
    // Entered for a text that ParseWholeInt refuses although it is a decimal number, such as
    // "1.5", "1e3" or "3000000000". With --block-length, "1.5" is not whole, "2e6" is 2000000 and
    // out of range, and "1e3" is in range but not written with digits only.
    if (whole && !ParseWholeInt(given, integer)) {
        // A value too close to zero for a double is no whole number, whatever it rounds to.
        if (reading == DecimalReading::BELOW_NORMAL || number != std::floor(number))
            return quoted + " is not a whole number";
        // A whole number written with an exponent or too large for the option's type; its digits
        // are shown only where the double holds exactly the number written.
        if (number < low || number > high) {
            // Beyond 2^53 the printed digits could differ from those the user typed, so the
            // message gives only the direction.
            if (std::abs(number) > LARGEST_EXACT_WHOLE)
                return quoted + (number > high ? " is too large" : " is too small");
            return quoted + " is " + FormatWhole(number) + ", out of range";
        }
        return quoted + " is not written with digits only";
    }
    // What remains is a readable number outside the range. For --seconds a value of 0 equals low,
    // is not above high, and so reads as too small.
    return quoted + (number > high ? " is too large" : " is too small");
}

}  // namespace

// A repeated option replaces its earlier value, except that a second input file is an error and
// --set and --set-at accumulate.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    ParseResult result;
    HostOptions& options = result.options;
    // Returns a copy of the result with the error filled in. Options read before the failure are
    // still in it, so callers must look at error before using them.
    auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };

    // The index also moves inside takeValue, which consumes the following argument when a value is
    // given separately.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options that take a value accept both "--name VALUE" and "--name=VALUE".
        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Only arguments beginning with "--" are split at '=', so an input file called "a=b.wav"
        // keeps its whole name. The split is at the first '=': "--set=Grid=1" gives the name
        // "--set" and the value "Grid=1".
        if (argument.rfind("--", 0) == 0) {
            const auto equals = argument.find('=');
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                inlineValue = argument.substr(equals + 1);
            }
        }
        // Takes the inline value if there is one, even an empty one, and otherwise the next
        // argument whatever it looks like. That lets "--channel -1" reach the range check, and it
        // also makes "--png --stats" write to a file named "--stats".
        auto takeValue = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        // A switch given a value, such as "--stats=1", is not matched here and ends up as an
        // unknown option.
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
                // --input and the positional argument fill the same field, so this test and the
                // one in the last branch together allow one input in either form.
                if (!options.inputPath.empty()) return fail("only one input file can be given");
                options.inputPath = value;
            }
            if (name == "--signal") options.signalSpec = value;
            if (name == "--png") options.pngPath = value;
        } else if (name == "--seconds") {
            std::string value;
            if (!takeValue(value)) return fail(name + " needs a value");
            double seconds = 0.0;
            // The parse has to come first: seconds is compared only once it holds the number read.
            // The range is open at the bottom, so 0 is refused and 1000000 accepted.
            if (!ParseWholeDouble(value, seconds) || seconds <= 0.0 || seconds > MAX_SECONDS)
                return fail("--seconds needs a number of seconds above 0 and at most " +
                            FormatWhole(MAX_SECONDS) + "; " +
                            WhatIsWrong(value, false, 0.0, MAX_SECONDS));
            options.seconds = seconds;
            options.secondsText = WithoutSurroundingBlanks(value);
        } else if (name == "--sample-rate" || name == "--block-length" || name == "--channel" ||
                   name == "--sample-format") {
            std::string value;
            if (!takeValue(value)) return fail(name + " needs a value");
            struct Range {
                const char* what;
                int low, high;
            };
            // The last case stands for --sample-format. Its bounds only make the shared range test
            // apply; the exact choice between 16 and 32 is made separately.
            const Range range = name == "--sample-rate"    ? Range{"Hz", 1, MAX_SAMPLE_RATE}
                                : name == "--block-length" ? Range{"samples", 1, MAX_BLOCK_LENGTH}
                                : name == "--channel"      ? Range{"channel", 0, INT_MAX}
                                                           : Range{"bits", 16, 32};
            int number = 0;
            const bool inRange =
                ParseWholeInt(value, number) && number >= range.low && number <= range.high;
            if (name == "--sample-format") {
                // The range alone would let 24 through, so both permitted values are compared as
                // well.
                if (!inRange || (number != 16 && number != 32))
                    return fail("--sample-format accepts 16 or 32, not \"" + value + "\"");
                options.sampleFormatBits = number;
            } else if (!inRange) {
                // The channel has no upper bound to quote, since how many there are depends on the
                // sound file; the other options name their unit and both limits.
                const std::string wanted = name == "--channel"
                                               ? std::string("a channel number from 0")
                                               : "a whole number of " + std::string(range.what) +
                                                     " from " + std::to_string(range.low) + " to " +
                                                     std::to_string(range.high);
                return fail(name + " needs " + wanted + "; " +
                            WhatIsWrong(value, true, range.low, range.high));
            } else if (name == "--sample-rate") {
                options.sampleRate = number;
            } else if (name == "--block-length") {
                options.blockLength = number;
            } else {
                options.channel = number;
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
            // Rebuilt with a space, so "--set=Grid=1" and "--set Grid=1" appear the same way in
            // later messages.
            setting.optionText = name + " " + value;
            options.settings.push_back(setting);
        } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
            // A lone "-" does not come here, because of the length test; it is taken as an input
            // file name.
            return fail("unknown option " + argument + " (see --help)");
        } else {
            // An empty name is no file; without this refusal it would read as no input at all.
            if (argument.empty()) return fail("INPUT needs a non-empty file name");
            if (!options.inputPath.empty()) return fail("only one input file can be given");
            options.inputPath = argument;
        }
    }

    // Help skips the checks on combinations, so "--help --channel 1" still succeeds. An argument
    // that fails during the walk is reported even when --help is present.
    if (options.help) return result;
    if (!options.inputPath.empty()) {
        if (!options.signalSpec.empty())
            return fail("give either an input file or --signal, not both");
        // The optional tells a rate that was given from one that was not, so even a rate equal to
        // the default is refused with a sound file.
        if (options.sampleRate)
            return fail(
                "--sample-rate applies to synthetic signals; a sound file plays at its own rate");
    } else if (options.channel) {
        // Reached without an input file, whether --signal was given or the demo signal will run.
        return fail("--channel applies to sound files only");
    }
    return result;
}

// Defaults and limits are written out as literal text here, so a change to the constants or to the
// defaults in HostOptions has to be repeated in these lines.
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
           "                         at most S seconds; above 0, at most 1000000\n"
           "  --sample-rate HZ       sample rate of a synthetic signal (default 48000), 1 to "
           "1000000\n"
           "  --block-length N       samples per block handed to the effect (default 2048), 1 to\n"
           "                         1048576; a multiple of the decimation factor, or the effect "
           "skips\n"
           "                         every block\n"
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
           "  --no-progress          no progress report; without it, a run that will take over 3 "
           "s\n"
           "                         says after its first blocks what one block takes and about\n"
           "                         how long the run takes, and shows a bar on a terminal\n"
           "  -h, --help             show this text\n"
           "\n"
           "Exit status: 0 success, 1 failure (unreadable file, unusable effect library, effect "
           "error,\n"
           "picture that cannot be written, not enough memory), 2 usage error (bad option, "
           "unknown\n"
           "property, value the property does not accept, change the running effect refuses). "
           "A value\n"
           "the effect clamps or rounds, another property it changes with a setting, a run "
           "whose chart\n"
           "would be empty or wrong, a tone at or above half the sample rate, and input samples "
           "that\n"
           "are not finite (passed as silence) or beyond full scale (clipped) get a line on "
           "standard\n"
           "error and still exit 0.\n";
}
