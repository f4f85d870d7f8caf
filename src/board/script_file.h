#pragma once

#include "board/board.h"

#include <string>
#include <vector>

namespace thermavik::board {

// The steps of the script at `path`, with each relative "until" file taken from the script's
// folder; empty with `error` saying why when it cannot be read. A script `fromFolder` was
// found in a folder rather than named: it is refused when it is a link, when others may write
// it or when another user owns it.
std::vector<Step> ReadScript(const std::string& path, std::string& error, bool fromFolder = false);

// The scripts a folder holds, one per board: its files whose names end in ".script", in the
// order of their names. Empty with `error` saying why when there is none to be had.
std::vector<std::string> ScriptsIn(const std::string& folder, std::string& error);

// Whether the file that ends the step is there.
bool UntilReached(const Step& step);

} // namespace thermavik::board
