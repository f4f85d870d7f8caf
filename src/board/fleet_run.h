#pragma once

#include "board/board.h"

#include <csignal>
#include <string>
#include <vector>

namespace thermavik::board {

// Runs options.boards boards, each on a pseudo-terminal of its own, listed on stdout as
// "NAME PATH ID" a line (and linked in options.links when given), until `stop` is set or
// every board's stream has ended. The exit status: 0, or 2 with one line on stderr when the
// boards cannot be had.
int RunFleet(const Options& options, const volatile std::sig_atomic_t& stop);

// The scripts of the boards: none for the stream the options make; one for a script file,
// that every board runs; one for each file of a folder of scripts. Empty with `error` set
// when one cannot be read.
std::vector<std::vector<Step>> FleetScripts(const std::string& script, std::string& error);

} // namespace thermavik::board
