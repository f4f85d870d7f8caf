#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::wall {

// The names a user gives boards, by sensor ID as one upper-case word ("280AC53E0400009B").
struct BoardNames {
    std::map<std::string, std::string, std::less<>> byId;
    std::vector<std::string> problems; // a line each that was passed over
};

// A names file holds at most this much; a list of thousands of boards is far less.
inline constexpr std::size_t kMostNamesFile = 1024 * 1024;
inline constexpr std::size_t kMostName = 64; // bytes of one name

// The sensor ID as a key: spaces out, letters upper case ("28 0a c5..." is "280AC5...").
std::string IdKey(std::string_view id);

// Lines "ID = Bench 3" (the ID with or without its spaces); blank lines and lines starting
// with '#' are passed over.
BoardNames ParseNames(std::string_view text);

// The names file at `path`, read as every file a user names is; `error` says why it could not.
BoardNames LoadNames(const std::filesystem::path& path, std::string& error);

} // namespace thermavik::wall
