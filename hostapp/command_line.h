#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of tamvero-host: what to load, what to feed it, which properties to set and what
// to report. Parsing checks only the syntax of each option; the property names and values are checked
// against the effect's declarations once it is loaded.

// Exit statuses of the program.
enum ExitStatus : int {
    EXIT_STATUS_SUCCESS = 0,
    EXIT_STATUS_FAILURE =
        1,                  // a file that cannot be read, an effect that cannot be loaded or fails
    EXIT_STATUS_USAGE = 2,  // a bad option or a property setting the effect does not accept
};

// One --set NAME=VALUE, or --set-at SECONDS:NAME=VALUE when atSeconds is given.
struct PropertySetting {
    std::string name;                 // as declared, or the property's index in decimal
    std::string value;                // parsed later by the property's declared type
    std::optional<double> atSeconds;  // input time at which the change is made while running
    std::string optionText;           // the option as given, for messages
};

struct HostOptions {
    std::string effectPath;                 // --effect; empty: the library built beside us
    std::string inputPath;                  // --input or the positional argument
    std::string signalSpec;                 // --signal; empty with no input: the demo signal
    std::optional<double> seconds;          // --seconds
    std::string secondsText;                // --seconds as written, for messages
    std::optional<int> sampleRate;          // --sample-rate (synthetic signals only)
    int blockLength = 2048;                 // --block-length
    int sampleFormatBits = 16;              // --sample-format 16|32
    std::optional<int> channel;             // --channel (sound files only)
    std::vector<PropertySetting> settings;  // --set and --set-at, in command-line order
    bool listProperties = false;            // --list-properties
    std::string pngPath;                    // --png
    bool stats = false;                     // --stats
    bool realtime = false;                  // --realtime
    bool progress = true;                   // --no-progress turns the progress bar off
    bool help = false;                      // --help
};

struct ParseResult {
    HostOptions options;
    std::string error;  // empty on success; otherwise a one-line message (exit status 2)
};

// The built-in demo signal: two tones 20 Hz apart that an FFT of one subband block cannot separate.
inline constexpr const char* DEMO_SIGNAL_SPEC = "sine:300:0.4,sine:320:0.4,noise:-40";
inline constexpr double DEMO_SECONDS = 2.0;
inline constexpr int DEMO_SAMPLE_RATE = 48000;

// The ranges of the numeric options.
inline constexpr int MAX_BLOCK_LENGTH = 1048576;  // samples per block
inline constexpr int MAX_SAMPLE_RATE = 1000000;   // Hz, synthetic signals
inline constexpr double MAX_SECONDS = 1e6;        // about 11.5 days

ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The text that --help prints.
std::string HelpText(const std::string& programName);

// Splits "NAME=VALUE" at its first '='; false when there is no '=' or the name is empty.
bool SplitNameValue(const std::string& text, std::string& name, std::string& value);

// The text without the blanks (spaces, tabs) at either end.
std::string WithoutSurroundingBlanks(const std::string& text);

// Parses a whole string as a decimal int or a finite double, the one way every option and property
// value is read: blanks around the number are ignored; anything else that is not part of a decimal
// number (hexadecimal, "inf", a unit, a second number) refuses it. An int has digits only. A double
// too close to zero for the normal range is the subnormal or zero it rounds to; one beyond the
// range of a double is refused.
bool ParseWholeInt(const std::string& text, int& value);
bool ParseWholeDouble(const std::string& text, double& value);

// A decimal number whose size no double holds ("1e999"): refused by ParseWholeDouble.
bool IsBeyondDoubleRange(const std::string& text);
