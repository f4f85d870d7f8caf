#pragma once

#include "board/board.h"

#include <string>
#include <vector>

namespace thermavik::board {

// The steps of the script at `path`, with each relative "until" file taken from the script's
// folder; empty with `error` saying why when it cannot be read.
std::vector<Step> ReadScript(const std::string& path, std::string& error);

// The scripts a folder holds, one per board: its regular files whose names end in ".script",
// in the order of their names. Empty with `error` saying why when there is none to be had.
std::vector<std::string> ScriptsIn(const std::string& folder, std::string& error);

// Whether the file that ends the step is there.
bool UntilReached(const Step& step);

} // namespace thermavik::board
