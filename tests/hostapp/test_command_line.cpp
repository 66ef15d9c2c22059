/*
 * Passes argument lists to ParseCommandLine and checks either the options or the error text that
 * comes back, then calls the number parsers directly with edge-case text. An empty error string
 * stands for success, so a test checks it before it relies on the options. Tables of bad input
 * look for a fragment of the message, which leaves the wording around that fragment free to
 * change. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hostapp/command_line.h"

namespace {

// Taking the vector by value lets a call pass a braced list of literals, and Parse({}) an empty
// one. The list carries no program name: its first element is already an argument.
ParseResult Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsRunTheDemoWithBlocksOf2048) {
    const ParseResult result = Parse({});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.blockLength, 2048);
    EXPECT_EQ(result.options.sampleFormatBits, 16);
    // Neither a file nor a signal is filled in by default, so code that reads the options has to
    // handle both being empty.
    EXPECT_TRUE(result.options.inputPath.empty());
    EXPECT_TRUE(result.options.signalSpec.empty());
    EXPECT_FALSE(result.options.stats);
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    // A value may follow as the next argument or be joined with "=". In "--signal=sine:100:0.5"
    // the colons belong to the value, which is kept as one string.
    const ParseResult result =
        Parse({"--effect", "lib.so", "--signal=sine:100:0.5", "--seconds", "1.5",
               "--sample-rate=8000", "--block-length", "256", "--sample-format", "32", "--png",
               "out.png", "--stats", "--realtime", "--list-properties", "--no-progress"});
    // ASSERT rather than EXPECT: seconds and sampleRate are dereferenced below, which is valid
    // only if parsing filled them in.
    ASSERT_EQ(result.error, "");
    const HostOptions& o = result.options;
    EXPECT_EQ(o.effectPath, "lib.so");
    EXPECT_EQ(o.signalSpec, "sine:100:0.5");
    EXPECT_DOUBLE_EQ(*o.seconds, 1.5);
    EXPECT_EQ(*o.sampleRate, 8000);
    EXPECT_EQ(o.blockLength, 256);
    EXPECT_EQ(o.sampleFormatBits, 32);
    EXPECT_EQ(o.pngPath, "out.png");
    // --no-progress clears progress instead of setting a flag of its own, hence the negation.
    EXPECT_TRUE(o.stats && o.realtime && o.listProperties && !o.progress);
}

TEST(CommandLine, SettingsKeepTheirOrderAndSplitAtTheFirstEquals) {
    // Timed and untimed settings share one list in the order given, so the --set-at entry lands at
    // index 1 between its --set neighbours.
    const ParseResult result =
        Parse({"--set", "Specral Estimation=ESPRIT", "--set-at", "0.5:Current Subband=3", "--set",
               "Yinf=-1e3", "--set", "5=a=b"});
    ASSERT_EQ(result.error, "");
    const auto& s = result.options.settings;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].name, "Specral Estimation");
    EXPECT_EQ(s[0].value, "ESPRIT");
    // A plain --set leaves the time without a value, which is distinct from a time of 0.
    EXPECT_FALSE(s[0].atSeconds);
    EXPECT_EQ(s[1].name, "Current Subband");
    EXPECT_EQ(s[1].value, "3");
    EXPECT_DOUBLE_EQ(*s[1].atSeconds, 0.5);
    // Values stay text at this stage: "-1e3" is not turned into a number.
    EXPECT_EQ(s[2].value, "-1e3");
    EXPECT_EQ(s[3].name, "5");
    // "5=a=b" splits into "5" and "a=b", so a value may contain "=" but a name may not.
    EXPECT_EQ(s[3].value, "a=b");
}

TEST(CommandLine, PositionalArgumentIsTheInputFile) {
    const ParseResult result = Parse({"song.wav", "--channel", "1"});
    // --channel is accepted here because a sound file is given; the table of bad options below has
    // the same option refused without one.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.inputPath, "song.wav");
    EXPECT_EQ(*result.options.channel, 1);
}

TEST(CommandLine, HelpNeedsNothingElse) {
    // Without --help, a --channel with no sound file is an error. The help request has to win over
    // such checks between options.
    const ParseResult result = Parse({"--help", "--channel", "3"});
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.options.help);
    EXPECT_NE(HelpText("tamvero-host").find("--block-length"), std::string::npos);
}

TEST(CommandLine, BadOptionsAreRefusedWithAMessageNamingThem) {
    struct Case {
        std::vector<std::string> arguments;
        const char* expected;  // part of the message
    };
    // A missing value and an empty one are told apart: "--png" at the end of the list needs a
    // value, while "--png=" has one that must be non-empty. An empty positional argument is
    // likewise an error, not an absent input.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--block-length", "0"}, "--block-length"},
        {{"--block-length", "12x"}, "--block-length"},
        {{"--block-length"}, "--block-length"},
        {{"--sample-format", "24"}, "16 or 32"},
        {{"--sample-rate", "-1"}, "--sample-rate"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--channel", "-1", "a.wav"}, "--channel"},
        {{"--channel", "1"}, "sound files only"},
        {{"--set", "NoEquals"}, "NAME=VALUE"},
        {{"--set", "=3"}, "NAME=VALUE"},
        {{"--set-at", "x:Yinf=1"}, "SECONDS:NAME=VALUE"},
        {{"--set-at", "-1:Yinf=1"}, "SECONDS:NAME=VALUE"},
        {{"--png"}, "--png needs a value"},
        {{"--png="}, "non-empty"},
        {{"a.wav", "b.wav"}, "only one input"},
        {{"a.wav", "--signal", "sine:1:1"}, "not both"},
        {{"a.wav", "--sample-rate", "8000"}, "its own rate"},
        {{""}, "INPUT needs a non-empty file name"},
        {{"--input", ""}, "--input needs a non-empty value"},
    };
    for (const Case& c : cases) {
        const ParseResult result = Parse(c.arguments);
        EXPECT_NE(result.error.find(c.expected), std::string::npos)
            << "arguments starting " << c.arguments[0] << " gave \"" << result.error << "\"";
        // The message has to stay on one line, even when it quotes the user's argument.
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, WholeNumbersOnly) {
    int i = 0;
    double d = 0.0;
    EXPECT_TRUE(ParseWholeInt("-2147483648", i));
    // The smallest int is written as a difference because 2147483648 does not fit an int, so the
    // literal with a minus sign would have a wider type.
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_FALSE(ParseWholeInt("2147483648", i));
    EXPECT_FALSE(ParseWholeInt("3.0", i));
    EXPECT_FALSE(ParseWholeInt("", i));
    EXPECT_TRUE(ParseWholeDouble("2.5e3", d));
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(ParseWholeDouble("1e999", d));
    // ParseWholeDouble refuses both "1e999" and "inf"; this second function tells them apart, as a
    // number too large to hold and as text that is not accepted as a number.
    EXPECT_TRUE(IsBeyondDoubleRange("1e999"));
    EXPECT_TRUE(IsBeyondDoubleRange("-1e999"));
    EXPECT_FALSE(IsBeyondDoubleRange("1e300"));
    EXPECT_FALSE(ParseWholeDouble("inf", d));
    EXPECT_FALSE(IsBeyondDoubleRange("inf"));
    EXPECT_FALSE(ParseWholeDouble("1.0x", d));
}

// A number too close to zero for a normal double is still a number: the subnormal or the zero it
// rounds to, to be refused only where a range refuses it.
TEST(CommandLine, TinyNumbersAreNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-310", 1e-310},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},  // the largest subnormal
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a parser that returns true without storing a
        // result fails even for the zeros.
        double d = 1.0;
        EXPECT_TRUE(ParseWholeDouble(c.text, d)) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
        // -0.0 compares equal to 0.0, so only the sign bit shows that "-1e-400" kept its sign.
        EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text;
    }
    // The range decides: 4.9e-324 seconds is above 0, 1e-400 seconds is 0.
    const ParseResult tiny = Parse({"--seconds", "4.9e-324"});
    ASSERT_EQ(tiny.error, "");
    EXPECT_EQ(*tiny.options.seconds, std::numeric_limits<double>::denorm_min());
    // The text is kept as typed beside the parsed value.
    EXPECT_EQ(tiny.options.secondsText, "4.9e-324");
}

// One way for every number: the whole text, blanks at either end allowed, decimal only.
TEST(CommandLine, NumbersParseTheSameWayForIntsAndDoubles) {
    struct Case {
        const char* text;
        bool isInt;
        bool isDouble;
        double value;
    };
    // The int parser goes by the spelling, not the value: "5." and "1e3" are whole numbers as
    // doubles, yet are refused as ints. In this table whatever parses as an int also parses as a
    // double.
    const Case cases[] = {
        {"16", true, true, 16.0},        {" 16", true, true, 16.0},    {"16 ", true, true, 16.0},
        {"\t-3\t", true, true, -3.0},    {"+7", true, true, 7.0},      {"0x10", false, false, 0.0},
        {"0X1p4", false, false, 0.0},    {"1 6", false, false, 0.0},   {"16Hz", false, false, 0.0},
        {"", false, false, 0.0},         {"  ", false, false, 0.0},    {".5", false, true, 0.5},
        {"5.", false, true, 5.0},        {"1e3", false, true, 1000.0}, {"1e", false, false, 0.0},
        {".", false, false, 0.0},        {"-", false, false, 0.0},     {"nan", false, false, 0.0},
        {"infinity", false, false, 0.0}, {"1,5", false, false, 0.0},
    };
    for (const Case& c : cases) {
        int i = 0;
        double d = 0.0;
        EXPECT_EQ(ParseWholeInt(c.text, i), c.isInt) << "\"" << c.text << "\"";
        EXPECT_EQ(ParseWholeDouble(c.text, d), c.isDouble) << "\"" << c.text << "\"";
        // The output is compared only after a successful parse; what a failed one leaves in it is
        // not tested.
        if (c.isInt) {
            EXPECT_EQ(i, static_cast<int>(c.value)) << c.text;
        }
        if (c.isDouble) {
            EXPECT_EQ(d, c.value) << c.text;
        }
    }
}

// Each numeric option has a stated range; the message gives it and says what is wrong with the
// value given.
TEST(CommandLine, NumericOptionsStateTheirRangeAndTheFault) {
    struct Case {
        std::vector<std::string> arguments;
        const char* expected;
    };
    // The fault named depends on the spelling as well as the value. "1e3" is 1000 and within
    // range, but is refused for not being digits only. "100000000" fits an int and is just too
    // large, while "2147483648" is one above the largest int and is shown with its value. "1e-400"
    // is not a whole number for a block length, although it rounds to 0, and is too small for
    // seconds.
    const Case cases[] = {
        {{"--block-length", "1e9"},
         "--block-length needs a whole number of samples from 1 to 1048576; \"1e9\" is 1000000000, "
         "out of range"},
        {{"--block-length", "100000000"}, "\"100000000\" is too large"},
        {{"--block-length", "2147483648"}, "\"2147483648\" is 2147483648, out of range"},
        {{"--block-length", "0"}, "\"0\" is too small"},
        {{"--block-length", "1e3"}, "\"1e3\" is not written with digits only"},
        {{"--sample-rate", "44100.5"},
         "--sample-rate needs a whole number of Hz from 1 to 1000000; \"44100.5\" is not a whole "
         "number"},
        {{"--sample-rate", "1e9"}, "\"1e9\" is 1000000000, out of range"},
        {{"--sample-rate", "999999999"}, "--sample-rate needs a whole number of Hz"},
        {{"--seconds", "1e7"},
         "--seconds needs a number of seconds above 0 and at most 1000000; \"1e7\" is too large"},
        {{"--seconds", "0"}, "\"0\" is too small"},
        {{"--seconds", "2s"}, "\"2s\" is not a number"},
        // Quoted as written; beyond what a double holds exactly no other number is shown.
        {{"--block-length", "1e300"},
         "--block-length needs a whole number of samples from 1 to 1048576; \"1e300\" is too "
         "large"},
        {{"--block-length", "-1e300"}, "\"-1e300\" is too small"},
        {{"--block-length", "12345678901234567.5"}, "\"12345678901234567.5\" is too large"},
        {{"--block-length", "1e999"}, "\"1e999\" is too large"},
        {{"--block-length", "1e-400"}, "\"1e-400\" is not a whole number"},
        {{"--block-length", "4.9e-324"}, "\"4.9e-324\" is not a whole number"},
        {{"--seconds", "1e-400"}, "\"1e-400\" is too small"},
        {{"--seconds", "1e999"}, "\"1e999\" is too large"},
        {{"--seconds", "-1e999"}, "\"-1e999\" is too small"},
    };
    for (const Case& c : cases) {
        const ParseResult result = Parse(c.arguments);
        EXPECT_NE(result.error.find(c.expected), std::string::npos)
            << c.arguments[0] << " " << c.arguments[1] << " gave \"" << result.error << "\"";
        // No number other than the one given and the range's ends: the double that "1e300"
        // reads as has digits of its own.
        EXPECT_EQ(result.error.find("100000000000000005"), std::string::npos) << result.error;
    }
    // The ends of each range are accepted.
    const ParseResult ends =
        Parse({"--block-length", "1048576", "--sample-rate", "1000000", "--seconds", "1000000"});
    ASSERT_EQ(ends.error, "");
    // The limits appear as literals in the arguments and in the expected messages above, so
    // changing a constant means changing those too.
    EXPECT_EQ(ends.options.blockLength, MAX_BLOCK_LENGTH);
    EXPECT_EQ(*ends.options.sampleRate, MAX_SAMPLE_RATE);
    // Seconds has no lower end to try here, since its range excludes 0 itself.
    EXPECT_EQ(Parse({"--block-length", "1", "--sample-rate", "1"}).error, "");
}

}  // namespace
