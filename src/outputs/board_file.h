#pragma once

#include <string>
#include <string_view>

namespace thermavik::outputs {

// What stands in a file name for the board whose file it is.
inline constexpr std::string_view kBoardField = "{board}";

// The board's name in its files: its sensor ID as one word once a frame named it, when that is
// hex digits and no longer than an ID; its port's name (already safe in a file name) until then.
std::string BoardFileName(std::string_view sensorIdText, const std::string& portName);

// `pattern` with every {board} made `name`.
std::string BoardFilePath(std::string_view pattern, std::string_view name);

} // namespace thermavik::outputs
