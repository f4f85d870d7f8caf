#pragma once

#include "options/options.h"

namespace thermavik::program {

// Prints the serial devices found and what each COM number of the list opens; needs no
// display. Returns the exit status.
int ListPorts(const Options& options);

// Puts the monitor together with the front end the options ask for (the window, or none with
// --headless) and runs it until it is closed, a shutdown signal or --quit-after. Returns the
// exit status.
int RunMonitor(const Options& options, const char* program);

} // namespace thermavik::program
