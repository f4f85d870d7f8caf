#pragma once

#include <cstdlib>
#include <functional>

namespace thermavik::os {

// Reads an environment variable: nullptr when it is not set. Passed in, so tests can give
// their own environment.
using Getenv = std::function<const char*(const char*)>;

inline const char* SystemGetenv(const char* name) {
    return std::getenv(name);
}

} // namespace thermavik::os
