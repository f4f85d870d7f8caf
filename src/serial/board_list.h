#pragma once

#include <string>
#include <variant>
#include <vector>

namespace thermavik::serial {

// One port of a many-board monitor: a COM number (mapped to its device as the single-board
// monitor maps it) or a device given by its path.
struct BoardPort {
    int number = 0;     // 0 for a device path
    std::string device; // empty for a COM number
    bool operator==(const BoardPort&) const = default;
};

// What --boards asks for: the ports listed, or every serial device found (`all`).
struct BoardList {
    bool all = false;
    std::vector<BoardPort> ports;
};

// Reads "1,3,5-8", "/dev/ttyUSB0,/dev/ttyUSB1", a mix of both, or "all". COM numbers run from
// 1 to `highest`; a port named twice, an empty item, a reversed range and "all" beside
// anything else are refused. Returns the list, or why the text is not one.
std::variant<BoardList, std::string> ParseBoardList(const std::string& text, int highest);

// The number of a device named as Windows names its COM ports ("COM7", as --boards all finds
// them there), from 1 to `highest`; 0 for any other device.
int ComNumberOf(const std::string& device, int highest);

// A port's name in file names and topics: "COM3", or the device path with every character
// outside letters, digits, '-' and '_' made '_' ("/dev/ttyUSB0" gives "dev_ttyUSB0"), never
// "." or "..".
std::string PortFileName(const BoardPort& port);

} // namespace thermavik::serial
