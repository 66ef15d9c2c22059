/*
 * Runs the host with --list-properties and checks the listing it prints, once for the untouched
 * effect and once after several --set options. ParseListing turns the printed text into groups of
 * indices and also hands back the raw member lines, so the first test can check the grouping and
 * the wording of single lines separately. The second test skips the parser and searches the whole
 * output, since only a few lines matter there.
 */
#include <regex>

#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// One group of the listing: its title line (empty for the leading untitled group) and the indices
// of its members, in the order shown.
struct ListedGroup {
    std::string title;
    std::vector<int> members;
};

// Appends to memberLines without clearing it, so the caller passes an empty vector. Lines that
// match neither pattern, such as the count line, are skipped.
std::vector<ListedGroup> ParseListing(const std::string& text,
                                      std::vector<std::string>& memberLines) {
    std::vector<ListedGroup> groups;
    std::istringstream lines(text);
    std::string line;
    // The optional space takes the padding of one-digit indices: both "[ 1]" and "[11]" match,
    // giving 1 and 11.
    const std::regex member(R"(^  \[ ?(\d+)\] (.*)$)");
    // A title carries its own index after the text; the capture leaves it out, so titles compare
    // as plain text.
    const std::regex title(R"(^(----.*---)  \[\d+\]$)");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, title)) {
            groups.push_back({match[1], {}});
        } else if (std::regex_match(line, match, member)) {
            // Members printed before the first title need a group to go into, hence one with an
            // empty title.
            if (groups.empty()) groups.push_back({"", {}});
            groups.back().members.push_back(std::stoi(match[1]));
            memberLines.push_back(line);
        }
    }
    return groups;
}

TEST(ListProperties, ShowsThe23DeclarationsGroupedUnderTheirTitles) {
    ScratchFolder scratch;
    const RunResult run = RunHost({"--list-properties"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("23 properties:"), std::string::npos) << run.out;

    std::vector<std::string> memberLines;
    const std::vector<ListedGroup> groups = ParseListing(run.out, memberLines);
    const std::vector<ListedGroup> expected = {
        {"", {11, 1, 9}},
        {"---- DECIMATE DOMAIN CONTROL ---", {16, 17, 18, 22}},
        {"---- MUSIC CONTROL ---", {0, 10}},
        {"---- ESPRIT CONTROL ---", {19}},
        {"---- GRAPH CONTROL ---", {24, 23, 15, 2, 21, 3, 4, 5, 6}},
    };
    // Must stop the test on a mismatch, because the loop below indexes groups by the expected
    // count.
    ASSERT_EQ(groups.size(), expected.size()) << run.out;
    // Titles are declarations too but never land in members: 4 titles and 3 + 4 + 2 + 1 + 9
    // members make 23.
    std::size_t declarations = expected.size() - 1;  // the four titles
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(groups[i].title, expected[i].title);
        EXPECT_EQ(groups[i].members, expected[i].members) << "group " << i;
        declarations += groups[i].members.size();
    }
    EXPECT_EQ(declarations, 23u);

    // Types, choices, labels, states and values as the effect declares them after construction
    // (48000 Hz, blocks of 2048, 16-bit).
    const char* lines[] = {
        R"(\[11\] Specral Estimation +choice PRONY=2 \| ESPRIT=1 \| MUSIC=0, editable = MUSIC)",
        R"(\[ 1\] Estimated Complex Sinusoids \(K\) +int, editable = 4)",
        R"(\[ 9\] Smoothing +double in \[0, 1\], editable = 0.9)",
        R"(\[17\] Current Subband +int in \[0, 256\], editable = 0)",
        R"(\[18\] Current Subband Range +text, greyed out = 0.00 Hz - 750.00 Hz)",
        R"(\[22\] Info Decimate Domain +text, greyed out = Decimate Sample Rate 1500.00   Decimate Len Signal 64)",
        R"(\[10\] Pisarenko Algorithm +switch ON \(M = K\+1\)=1 \| OFF \(M > K\+1\)=0, editable = OFF \(M > K\+1\))",
        R"(\[19\] Subspace Tracker Algorithm +choice FAPI=0 \| NP1=1, greyed out = FAPI)",
        R"(\[24\] Grid ON +switch enable=1 \| disable=0, editable = disable)",
        R"(\[21\] Frequency Resolution \[Hz\] +double, greyed out = 0.3662109375)",
        R"(\[ 4\] Xsup \[Hz\] +double in \[0, 48000\], editable = 750)",
        R"(\[ 6\] Ysup +double in \[-3000000000, 3000000000\], editable = 32768)",
    };
    // The derived values follow from the decimation factor 32: 48000 / 32 = 1500 Hz, half of it is
    // the 750 Hz upper edge, and 2048 / 32 = 64 samples.
    for (const char* pattern : lines) {
        // The stored lines keep their indent of two spaces, and regex_match needs the whole line
        // to fit.
        const std::regex wanted(std::string("^  ") + pattern + "$");
        const bool found =
            std::any_of(memberLines.begin(), memberLines.end(),
                        [&](const std::string& line) { return std::regex_match(line, wanted); });
        EXPECT_TRUE(found) << "no line matches " << pattern << "\n" << run.out;
    }
}

TEST(ListProperties, ShowsTheStateAfterTheSettings) {
    ScratchFolder scratch;
    // A setting can be given by name or by index: "16=8" sets Decimator Factor, the property
    // listed as 16.
    const RunResult run =
        RunHost({"--set", "Specral Estimation=ESPRIT", "--set", "Subspace Tracker Algorithm=NP1",
                 "--set", "16=8", "--list-properties"},
                scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    // Choosing ESPRIT swaps which settings are editable, and factor 8 moves the upper edge to
    // 48000 / 16 = 3000 Hz.
    for (const char* pattern : {
             R"(  \[11\] Specral Estimation .*, editable = ESPRIT)",
             R"(  \[19\] Subspace Tracker Algorithm .*, editable = NP1)",
             R"(  \[ 0\] Autocorrelation Matrix Order \(M\) .*, greyed out = 10)",
             R"(  \[16\] Decimator Factor .*, editable = 8)",
             R"(  \[ 4\] Xsup \[Hz\] .*, editable = 3000)",
         })
        EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << "\n" << run.out;
}

}  // namespace
