// tamvero-host: runs the spectrum-estimation effect on a sound file or a synthetic signal and shows
// or saves its chart.
#include <iostream>
#include <string>
#include <vector>

#include "hostapp/command_line.h"
#include "hostapp/host_session.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "tamvero-host: " << parsed.error << "\n";
        return EXIT_STATUS_USAGE;
    }
    if (parsed.options.help) {
        std::cout << HelpText("tamvero-host");
        return EXIT_STATUS_SUCCESS;
    }
    return RunHost(parsed.options, std::cout, std::cerr);
}
