#pragma once

#include "options/options.h"

namespace thermavik::program {

// The wall of --wall: every board under the broker's prefix as a tile, until the window is
// closed. Returns the program's status.
int RunWall(const Options& options, const char* program);

} // namespace thermavik::program
