// tamvero-host: runs the spectrum-estimation effect on a sound file or a synthetic signal and shows
// or saves its chart.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "hostapp/command_line.h"
#include "hostapp/host_session.h"

int main(int argc, char** argv) {
    // No exception ends the program: an allocation that fails is a message and status 1.
    try {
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
    } catch (const std::bad_alloc&) {
        std::cerr << "tamvero-host: not enough memory\n";
    } catch (const std::exception& error) {
        std::cerr << "tamvero-host: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "tamvero-host: stopped on an unknown failure\n";
    }
    return EXIT_STATUS_FAILURE;
}
