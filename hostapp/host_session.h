#pragma once

#include <iosfwd>

#include "hostapp/command_line.h"

// One run of tamvero-host: reads the input, loads the effect, applies the settings, feeds every
// block, writes the picture and the statistics, and returns the exit status. Messages for the user
// go to out (results) and err (one line per error).
int RunHost(const HostOptions& options, std::ostream& out, std::ostream& err);
