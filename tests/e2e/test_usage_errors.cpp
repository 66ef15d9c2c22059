/*
 * Runs the host program with command lines it must refuse and checks what comes back: exit status,
 * standard output and standard error. The first test is driven by a table. Each row gives
 * arguments, the status and a fragment of the message, and one loop runs the host once per row and
 * applies the same four checks. The second test covers a successful request, where the text
 * belongs on standard output and standard error stays empty. Each test has its own scratch folder,
 * which supplies the file paths it needs and is handed to every run.
 */
#include "tests/e2e/e2e_support.h"

namespace {

using namespace e2e;

// One row of the table: what the user typed and the refusal expected for it. Rows leave out
// --no-progress, which the loop adds.
struct ErrorCase {
    std::vector<std::string> arguments;
    int status;
    // It is searched for as a substring, so a row may stop before a detail it does not want to
    // pin, and whatever it leaves out goes unchecked.
    std::string message;  // part of the one line on standard error
};

// Every error a user can make on the command line, and every failure of a file or a library:
// one line on standard error, status 2 for usage errors and 1 for failures.
TEST(UsageErrors, EachGivesItsStatusAndAOneLineMessage) {
    ScratchFolder scratch;
    // Never created, so that reading it has to fail: status 1, since the command line itself is
    // well formed.
    const std::string missing = scratch.File("missing.wav");
    const std::string notSound = scratch.File("not_sound.wav");
    {
        // The inner scope closes the stream, so the text is on disk before the host opens the
        // file.
        std::ofstream file(notSound);
        file << "this is not a sound file\n";
    }
    const std::string tone = scratch.File("tone.wav");
    // Stops the test if the file cannot be written, since the row using it expects a usage error
    // about its length, not a read failure. At 8000 Hz one sample lasts 1/8000 = 0.000125 s, the
    // minimum that row quotes; its 1e-5 s would cover only 0.08 of a sample.
    ASSERT_TRUE(WriteStereoTone(tone, 8000, 0.1, 440.0));
    // Local to the test because some rows contain scratch paths. Property names must be spelled as
    // the effect declares them, "Specral Estimation" included: the row with "Spectral" expects to
    // be refused. Order within a row matters too. NP1 set before ESPRIT is refused because the
    // estimator is still MUSIC at that point.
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
         "\"Frequency Resolution [Hz]\" is read-only (greyed out by the effect): the effect "
         "computes it from the subband's sample rate and \"Frequency Resolution [sample]\"; set "
         "that instead"},
        // A greyed-out property: what greys it and what makes it editable.
        {{"--set", "Subspace Tracker Algorithm=NP1", "--set", "Specral Estimation=ESPRIT"},
         2,
         "--set Subspace Tracker Algorithm=NP1: \"Subspace Tracker Algorithm\" is read-only now "
         "(greyed out by the effect): the effect offers it under ESPRIT only, and \"Specral "
         "Estimation\" is MUSIC; set \"Specral Estimation=ESPRIT\" first"},
        {{"--set", "Specral Estimation=PRONY", "--set", "Pisarenko Algorithm=1"},
         2,
         "offers it under MUSIC only, and \"Specral Estimation\" is PRONY; set \"Specral "
         "Estimation=MUSIC\" first"},
        {{"--set", "Specral Estimation=ESPRIT", "--set-at",
          "1:Autocorrelation Matrix Order (M)=30"},
         2,
         "--set-at 1:Autocorrelation Matrix Order (M)=30: \"Autocorrelation Matrix Order (M)\" is "
         "read-only under ESPRIT (greyed out by the effect): the effect offers it under MUSIC "
         "only, and \"Specral Estimation\" is ESPRIT, which cannot change while the effect runs; "
         "give --set \"Specral Estimation=MUSIC\" for the run"},
        {{"--set-at", "1:Specral Estimation=ESPRIT", "--seconds", "2"},
         2,
         "\"Specral Estimation\" is read-only while the effect runs (greyed out by the effect from "
         "the start of the run to its end); give it with --set, before the run"},
        // A refused run shows its refusal alone: no read-back, consequence, Start or signal line
        // comes before it.
        {{"--set", "Current Subband=300", "--set", "Subspace Tracker Algorithm=NP1"},
         2,
         "set \"Specral Estimation=ESPRIT\" first"},
        {{"--set", "Refresh Time [sec]=0.001", "--set", "Autocorrelation Matrix Order (M)=4",
          "--set-at", "1:Specral Estimation=PRONY"},
         2,
         "read-only while the effect runs"},
        {{"--signal", "sine:30000:0.4", "--set", "Bogus=1"}, 2, "no property \"Bogus\""},
        // A misspelt name or label: the declared one nearest to it.
        {{"--set", "Spectral Estimation=MUSIC"},
         2,
         "--set Spectral Estimation=MUSIC: no property \"Spectral Estimation\"; the nearest "
         "declared name is \"Specral Estimation\"; --list-properties shows the names and indices"},
        {{"--set", "Specral Estimation=Musik"},
         2,
         "accepts PRONY, ESPRIT or MUSIC, not \"Musik\"; the nearest is \"MUSIC\""},
        // Numbers quoted as written, tiny ones refused only by a range.
        {{"--block-length", "1e300"},
         2,
         "--block-length needs a whole number of samples from 1 to 1048576; \"1e300\" is too "
         "large"},
        {{"--seconds", "1e-400"},
         2,
         "--seconds needs a number of seconds above 0 and at most 1000000; \"1e-400\" is too "
         "small"},
        {{"--seconds", "4.9e-324"},
         2,
         "--seconds 4.9e-324 at 48000 Hz gives no sample; give at least"},
        {{tone, "--seconds", "1e-5"},
         2,
         "--seconds 1e-5 takes no sample of " + tone + " at 8000 Hz; give at least 0.000125 s"},
        {{""}, 2, "INPUT needs a non-empty file name"},
        {{"--input", ""}, 2, "--input needs a non-empty value"},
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
        // A copy, because the row is const and the label built below should list only the row's
        // own arguments.
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--no-progress");
        const RunResult run = RunHost(arguments, scratch);
        std::string shown;
        // Labels a failure with its command line, as the rows have no names. An empty argument
        // shows up only as an extra space.
        for (const std::string& argument : c.arguments) shown += argument + " ";
        // EXPECT rather than ASSERT, so a failing row still reports its other checks and the later
        // rows still run.
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        // Searching backwards from position 0 can match only at the very start, so any output
        // ahead of the program's prefix fails here.
        EXPECT_EQ(run.err.rfind("tamvero-host: ", 0), 0u) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        // The substring check alone would accept extra lines around the message. This count is
        // what proves that a refused run prints nothing but its refusal.
        EXPECT_EQ(CountLines(run.err), 1) << shown << "\n" << run.err;
    }
}

// Help is a normal result, not an error: status 0, with nothing on standard error. Options are
// looked up by plain text search, so this proves that each is mentioned, not that its description
// is right.
TEST(UsageErrors, HelpDescribesEveryOption) {
    ScratchFolder scratch;
    const RunResult run = RunHost({"--help"}, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // "--set " ends in a space because a bare "--set" would also be found inside "--set-at". The
    // list is kept by hand, so a new option is checked only once it is added here.
    for (const char* option :
         {"--input", "--channel", "--signal", "--seconds", "--sample-rate", "--block-length",
          "--sample-format", "--effect", "--set ", "--set-at", "--list-properties", "--png",
          "--stats", "--realtime", "--help"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
