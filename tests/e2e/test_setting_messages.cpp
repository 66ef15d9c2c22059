#include <map>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// One property of a --list-properties listing.
struct Listed {
    std::string name;
    std::string value;
};

// The listed values by index, the read-only texts left out (they are not compared).
std::map<int, Listed> ListedValues(const std::string& listing) {
    std::map<int, Listed> values;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  [", 0) != 0) continue;
        const std::size_t close = line.find("] ");
        const std::size_t nameEnd = line.find("  ", close + 2);
        std::size_t state = line.find(", editable = ", nameEnd);
        std::size_t valueStart = state + std::string(", editable = ").size();
        if (state == std::string::npos) {
            state = line.find(", greyed out = ", nameEnd);
            valueStart = state + std::string(", greyed out = ").size();
        }
        if (close == std::string::npos || nameEnd == std::string::npos ||
            state == std::string::npos)
            continue;
        std::string type = line.substr(nameEnd, state - nameEnd);
        type.erase(0, type.find_first_not_of(' '));
        if (type == "text") continue;
        values[std::stoi(line.substr(3, close - 3))] = {line.substr(close + 2, nameEnd - close - 2),
                                                        line.substr(valueStart)};
    }
    return values;
}

// A --set or --set-at option and the property it names.
struct Setting {
    std::string option;  // "--set" or "--set-at"
    std::string value;   // as given to the option
    std::string name;    // the property's declared name
};

std::vector<std::string> Arguments(const std::vector<std::string>& base,
                                   const std::vector<Setting>& settings, std::size_t count) {
    std::vector<std::string> arguments = base;
    for (std::size_t i = 0; i < count; ++i)
        arguments.insert(arguments.end(), {settings[i].option, settings[i].value});
    arguments.push_back("--no-progress");
    return arguments;
}

// The lines of the text that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// What the effect changes with each --set, read from the effect itself: the listing after each
// step against the one before it. Each property other than the one set whose value the step
// changed must get its line, in the listing's order, and no other property may.
std::vector<std::string> ExpectedConsequences(const std::vector<std::string>& base,
                                              const std::vector<Setting>& settings,
                                              const ScratchFolder& scratch) {
    std::vector<std::map<int, Listed>> listings;
    for (std::size_t count = 0; count <= settings.size(); ++count) {
        std::vector<std::string> arguments = Arguments(base, settings, count);
        arguments.push_back("--list-properties");
        const RunResult run = RunHost(arguments, scratch);
        EXPECT_EQ(run.status, 0) << run.err;
        listings.push_back(ListedValues(run.out));
    }
    // The listing runs in the order a host shows the properties; the map is by index.
    std::vector<int> order;
    {
        std::vector<std::string> arguments = Arguments(base, settings, 0);
        arguments.push_back("--list-properties");
        std::istringstream lines(RunHost(arguments, scratch).out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  [", 0) == 0) order.push_back(std::stoi(line.substr(3)));
    }
    std::vector<std::string> expected;
    for (std::size_t step = 1; step <= settings.size(); ++step) {
        const Setting& setting = settings[step - 1];
        for (int index : order) {
            const auto before = listings[step - 1].find(index);
            const auto after = listings[step].find(index);
            if (before == listings[step - 1].end() || after == listings[step].end()) continue;
            if (after->second.name == setting.name || before->second.value == after->second.value)
                continue;
            expected.push_back("tamvero-host: " + setting.option + " " + setting.value +
                               ": the effect also changed \"" + after->second.name + "\" from " +
                               before->second.value + " to " + after->second.value);
        }
    }
    return expected;
}

struct ConsequenceCase {
    std::vector<std::string> base;
    std::vector<Setting> settings;
    std::vector<std::string> named;  // lines the effect makes whatever its fitting of M and K
};

// Setting one property can change others: each such change gets its line on standard error, after
// the read-back of the property set, both in a listing and in a run.
TEST(SettingConsequences, EachPropertyTheEffectChangedWithASettingIsNamed) {
    const std::string M = "Autocorrelation Matrix Order (M)";
    const std::string K = "Estimated Complex Sinusoids (K)";
    const std::string PISARENKO = "Pisarenko Algorithm";
    const std::vector<ConsequenceCase> cases = {
        {{},
         {{"--set", M + "=4", M}},
         {"--set " + M + "=4: the effect also changed \"" + K + "\" from 4 to 3"}},
        // ESPRIT on subband blocks of 4 samples keeps K below 4.
        {{"--block-length", "128"},
         {{"--set", "Specral Estimation=ESPRIT", "Specral Estimation"}},
         {}},
        // PRONY on subband blocks of 6 samples brings MUSIC's K 4 down to its limit 3.
        {{"--block-length", "192"},
         {{"--set", "Specral Estimation=PRONY", "Specral Estimation"}},
         {"--set Specral Estimation=PRONY: the effect also changed \"" + K + "\" from 4 to 3"}},
        // Pisarenko's M = K + 1 depends on the order of the two options.
        {{}, {{"--set", PISARENKO + "=1", PISARENKO}, {"--set", K + "=2", K}}, {}},
        {{},
         {{"--set", K + "=2", K}, {"--set", PISARENKO + "=1", PISARENKO}},
         {"--set " + PISARENKO + "=1: the effect also changed \"" + M + "\" from "}},
        // The band follows the decimation factor and the subband; normalising sets the y range.
        {{},
         {{"--set", "Decimator Factor=16", "Decimator Factor"},
          {"--set", "Current Subband=1", "Current Subband"},
          {"--set", "Normalize Output=1", "Normalize Output"}},
         {"--set Current Subband=1: the effect also changed \"Xinf [Hz]\" from 0 to 1500"}},
        // Nothing but itself.
        {{}, {{"--set", "Smoothing=0.5", "Smoothing"}, {"--set", "Grid ON=1", "Grid ON"}}, {}},
    };
    for (const ConsequenceCase& c : cases) {
        ScratchFolder scratch;
        const std::vector<std::string> expected = ExpectedConsequences(c.base, c.settings, scratch);
        std::string shown;
        for (const Setting& setting : c.settings) shown += setting.value + "; ";
        for (const bool listing : {true, false}) {
            std::vector<std::string> arguments = Arguments(c.base, c.settings, c.settings.size());
            const std::vector<std::string> more =
                listing ? std::vector<std::string>{"--list-properties"}
                        : std::vector<std::string>{"--seconds", "0.2"};
            arguments.insert(arguments.end(), more.begin(), more.end());
            const RunResult run = RunHost(arguments, scratch);
            ASSERT_EQ(run.status, 0) << shown << "\n" << run.err;
            EXPECT_EQ(LinesWith(run.err, "the effect also changed"), expected) << shown << "\n"
                                                                               << run.err;
            for (const std::string& line : c.named)
                EXPECT_NE(run.err.find(line), std::string::npos) << shown << "\n" << run.err;
        }
    }
}

// The outcomes that hold whatever the effect's own fitting: ESPRIT on subband blocks of 4 samples
// leaves K at most 3, and Pisarenko switched on after K 2 gives M 3.
TEST(SettingConsequences, TheNamedOutcomesHold) {
    ScratchFolder scratch;
    const RunResult esprit = RunHost(
        {"--block-length", "128", "--set", "Specral Estimation=ESPRIT", "--list-properties"},
        scratch);
    ASSERT_EQ(esprit.status, 0) << esprit.err;
    EXPECT_LE(std::stoi(ListedValues(esprit.out)[1].value), 3) << esprit.out;
    const RunResult pisarenko = RunHost({"--set", "Estimated Complex Sinusoids (K)=2", "--set",
                                         "Pisarenko Algorithm=1", "--list-properties"},
                                        scratch);
    ASSERT_EQ(pisarenko.status, 0) << pisarenko.err;
    EXPECT_EQ(ListedValues(pisarenko.out)[0].value, "3") << pisarenko.out;
    EXPECT_NE(pisarenko.err.find("\"Autocorrelation Matrix Order (M)\" from "), std::string::npos)
        << pisarenko.err;
}

// A timed change says the same of what it brought along, when its time comes.
TEST(SettingConsequences, TimedChangesNameWhatTheyChangedToo) {
    ScratchFolder scratch;
    const std::string M = "Autocorrelation Matrix Order (M)";
    const std::vector<std::string> expected =
        ExpectedConsequences({}, {{"--set", M + "=4", M}}, scratch);
    ASSERT_FALSE(expected.empty());
    const RunResult run =
        RunHost({"--seconds", "0.3", "--set-at", "0.1:" + M + "=4", "--no-progress"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> timed;
    for (std::string line : expected) {
        line.replace(line.find("--set "), 6, "--set-at 0.1:");
        timed.push_back(line);
    }
    EXPECT_EQ(LinesWith(run.err, "the effect also changed"), timed) << run.err;
}

// A number too close to zero for a normal double is a number, inside a property's range as
// anywhere: the effect takes it and keeps it.
TEST(TinyNumbers, AreTakenWhereTheRangeTakesThem) {
    ScratchFolder scratch;
    const RunResult run =
        RunHost({"--set", "Smoothing=1e-310", "--seconds", "0.3", "--no-progress"}, scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
