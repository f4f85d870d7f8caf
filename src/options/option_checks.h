#pragma once

#include "options/options.h"
#include "os/environment.h"

#include <string>

namespace thermavik::program {

// What the options mean together and what the environment adds to them: the maker's addresses,
// the broker with its password, the ports file and THERMAVIK_COMn, and every check of options
// that go together (a record that cannot be kept, limits the wrong way round, a topic prefix the
// broker cannot carry). Returns why the options cannot run, or empty.
std::string ResolveOptions(Options& o, const os::Getenv& getenv);

} // namespace thermavik::program
