#pragma once

#include "options/options.h"

namespace thermavik::program {

// The monitor of many boards without a window (--headless --boards): the whole monitor of one
// board for each port, in one process with one drain timer and one broker connection. Runs
// until a shutdown signal or --quit-after; returns the exit status.
int RunBoards(const Options& options, const char* program);

} // namespace thermavik::program
