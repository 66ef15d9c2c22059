#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

struct ErrorCase {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // part of the one line on standard error
};

// Every error a user can make on the command line, and every failure of a file or a library:
// one line on standard error, status 2 for usage errors and 1 for failures.
TEST(UsageErrors, EachGivesItsStatusAndAOneLineMessage) {
    ScratchFolder scratch;
    const std::string missing = scratch.File("missing.wav");
    const std::string notSound = scratch.File("not_sound.wav");
    {
        std::ofstream file(notSound);
        file << "this is not a sound file\n";
    }
    const std::vector<ErrorCase> cases = {
        {{"--bogus"}, 2, "unknown option --bogus (see --help)"},
        {{"--block-length", "0"},
         2,
         "--block-length needs a whole number of samples from 1 to 1048576; \"0\" is too small"},
        {{"--block-length", "1e9"}, 2, "\"1e9\" is 1000000000, out of range"},
        {{"--sample-format", "24"}, 2, "--sample-format accepts 16 or 32"},
        {{"--seconds", "-1"}, 2, "--seconds needs a number of seconds above 0 and at most"},
        {{"--sample-rate", "x"}, 2, "--sample-rate needs a whole number of Hz from 1 to 1000000"},
        {{"--sample-rate", "999999999"}, 2, "--sample-rate needs a whole number of Hz"},
        {{"--signal", "sine:300:0.4,"}, 2, "\"sine:300:0.4,\" has an empty part"},
        {{"--signal", "square:100:1"}, 2, "--signal: \"square:100:1\" is neither"},
        {{"--set", "Smoothing"}, 2, "--set needs NAME=VALUE"},
        {{"--set", "Bogus Name=1"}, 2, "--set Bogus Name=1: no property \"Bogus Name\""},
        {{"--set", "99=1"}, 2, "no property \"99\""},
        {{"--set", "Specral Estimation=FFT"},
         2,
         "\"Specral Estimation\" accepts PRONY, ESPRIT or MUSIC, not \"FFT\""},
        {{"--set", "Decimator Factor=4.5"}, 2, "\"Decimator Factor\" accepts a whole number"},
        {{"--set", "Smoothing=much"}, 2, "\"Smoothing\" accepts a number, not \"much\""},
        {{"--set", "Normalize Output=maybe"},
         2,
         "\"Normalize Output\" accepts \"ON\", \"OFF\", 1 or 0, not \"maybe\""},
        {{"--set", "Current Subband Range=1"}, 2, "\"Current Subband Range\" is a read-only text"},
        {{"--set", "12=x"}, 2, "property 12 is a read-only text"},
        {{"--set", "Frequency Resolution [Hz]=1"},
         2,
         "\"Frequency Resolution [Hz]\" is read-only now (greyed out by the effect)"},
        {{"--set", "Subspace Tracker Algorithm=NP1"},
         2,
         "\"Subspace Tracker Algorithm\" is read-only now"},
        {{"--set-at", "1:Specral Estimation=ESPRIT", "--seconds", "2"},
         2,
         "\"Specral Estimation\" is read-only while the effect runs"},
        {{"--set-at", "5:Smoothing=0.5"}, 2, "--set-at 5:Smoothing=0.5: the input ends at 2"},
        {{"--channel", "1"}, 2, "--channel applies to sound files only"},
        {{missing}, 1, "cannot read sound file " + missing},
        {{notSound}, 1, "cannot read sound file " + notSound},
        {{scratch.File("")}, 1, "it is a folder, not a file"},
        {{"--effect", scratch.File("none.so")}, 1, "cannot load effect library"},
        {{"--effect", TAMVERO_NOT_AN_EFFECT_LIBRARY},
         1,
         "does not export LoadEffect and ZQVELTDefProps"},
        {{"--png", scratch.File("no/such/folder/out.png")}, 1, "cannot write the picture to"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--no-progress");
        const RunResult run = RunHost(arguments, scratch);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("tamvero-host: ", 0), 0u) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << shown << "\n" << run.err;
    }
}

TEST(UsageErrors, HelpDescribesEveryOption) {
    ScratchFolder scratch;
    const RunResult run = RunHost({"--help"}, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* option :
         {"--input", "--channel", "--signal", "--seconds", "--sample-rate", "--block-length",
          "--sample-format", "--effect", "--set ", "--set-at", "--list-properties", "--png",
          "--stats", "--realtime", "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
