#include <gtest/gtest.h>

#include "hostapp/command_line.h"

namespace {

ParseResult Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsRunTheDemoWithBlocksOf2048) {
    const ParseResult result = Parse({});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.blockLength, 2048);
    EXPECT_EQ(result.options.sampleFormatBits, 16);
    EXPECT_TRUE(result.options.inputPath.empty());
    EXPECT_TRUE(result.options.signalSpec.empty());
    EXPECT_FALSE(result.options.stats);
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    const ParseResult result =
        Parse({"--effect", "lib.so", "--signal=sine:100:0.5", "--seconds", "1.5",
               "--sample-rate=8000", "--block-length", "256", "--sample-format", "32", "--png",
               "out.png", "--stats", "--realtime", "--list-properties", "--no-progress"});
    ASSERT_EQ(result.error, "");
    const HostOptions& o = result.options;
    EXPECT_EQ(o.effectPath, "lib.so");
    EXPECT_EQ(o.signalSpec, "sine:100:0.5");
    EXPECT_DOUBLE_EQ(*o.seconds, 1.5);
    EXPECT_EQ(*o.sampleRate, 8000);
    EXPECT_EQ(o.blockLength, 256);
    EXPECT_EQ(o.sampleFormatBits, 32);
    EXPECT_EQ(o.pngPath, "out.png");
    EXPECT_TRUE(o.stats && o.realtime && o.listProperties && !o.progress);
}

TEST(CommandLine, SettingsKeepTheirOrderAndSplitAtTheFirstEquals) {
    const ParseResult result =
        Parse({"--set", "Specral Estimation=ESPRIT", "--set-at", "0.5:Current Subband=3", "--set",
               "Yinf=-1e3", "--set", "5=a=b"});
    ASSERT_EQ(result.error, "");
    const auto& s = result.options.settings;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].name, "Specral Estimation");
    EXPECT_EQ(s[0].value, "ESPRIT");
    EXPECT_FALSE(s[0].atSeconds);
    EXPECT_EQ(s[1].name, "Current Subband");
    EXPECT_EQ(s[1].value, "3");
    EXPECT_DOUBLE_EQ(*s[1].atSeconds, 0.5);
    EXPECT_EQ(s[2].value, "-1e3");
    EXPECT_EQ(s[3].name, "5");
    EXPECT_EQ(s[3].value, "a=b");
}

TEST(CommandLine, PositionalArgumentIsTheInputFile) {
    const ParseResult result = Parse({"song.wav", "--channel", "1"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.options.inputPath, "song.wav");
    EXPECT_EQ(*result.options.channel, 1);
}

TEST(CommandLine, HelpNeedsNothingElse) {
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
    };
    for (const Case& c : cases) {
        const ParseResult result = Parse(c.arguments);
        EXPECT_NE(result.error.find(c.expected), std::string::npos)
            << "arguments starting " << c.arguments[0] << " gave \"" << result.error << "\"";
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, WholeNumbersOnly) {
    int i = 0;
    double d = 0.0;
    EXPECT_TRUE(ParseWholeInt("-2147483648", i));
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_FALSE(ParseWholeInt("2147483648", i));
    EXPECT_FALSE(ParseWholeInt("3.0", i));
    EXPECT_FALSE(ParseWholeInt("", i));
    EXPECT_TRUE(ParseWholeDouble("2.5e3", d));
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(ParseWholeDouble("1e999", d));
    EXPECT_FALSE(ParseWholeDouble("inf", d));
    EXPECT_FALSE(ParseWholeDouble("1.0x", d));
}

}  // namespace
