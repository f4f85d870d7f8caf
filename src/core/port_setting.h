#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace thermavik::core {

struct Monitor;

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file holds one line, the port number printed as a number is printed to a
// text file: a blank for the sign, the digits, a blank, CR LF (" 3 \r\n").
std::string FormatPortSetting(std::uint8_t port);

// The last field of the file's content: fields end at a comma or a line end, and blanks
// before a field are skipped. Empty content gives the empty text.
std::string LastField(std::string_view content);

// The port number in the first two characters of a field, rounded half to even; 0 when
// there is no digit. Throws SettingsError for a negative value.
std::uint8_t PortNumberOfField(std::string_view field);

// Reads the whole file; throws SettingsError when it is missing, unreadable, not a regular
// file or larger than any file the program writes could plausibly be.
std::string ReadSettingsFile(const std::filesystem::path& path);

// Replaces the file's content, durably and atomically, so that a crash mid-write never leaves
// it empty or half-written. Throws SettingsError naming the file and the reason on failure.
void WriteSettingsFile(const std::filesystem::path& path, std::uint8_t port);

// Sets PortNumber and shows "COM" and the number in LabSJ(1) and comdk.
void ShowPortNumber(Monitor& m, std::uint8_t port);

// Reads the settings file into PortNumber and shows "COM" and the number in LabSJ(1) and
// comdk. Throws on any failure, leaving PortNumber and both controls as they were.
void LoadPortSetting(Monitor& m);

} // namespace thermavik::core
