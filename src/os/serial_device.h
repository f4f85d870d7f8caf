#pragma once

#include <functional>
#include <optional>
#include <string>

namespace thermavik::os {

// The highest COM number the system can name.
constexpr int kHighestComPort = 255;

// The device a COM number stands for: THERMAVIK_COMn when set and not empty, else the
// system's own name for it, /dev/ttyS(n-1) on Linux and COMn on Windows. None for a number
// outside 1 to kHighestComPort.
std::optional<std::string> SerialDeviceFor(int number,
                                           const std::function<const char*(const char*)>& getenv);

} // namespace thermavik::os
