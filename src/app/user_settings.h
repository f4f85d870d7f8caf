#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thermavik::app {

// What the window's menu chose, kept beside "ComRs" in the settings folder as lines of
// "key = value" (blank lines and lines beginning with # or ; are comments). "ComRs" itself is
// left as it is. The command line overrides every key.
inline constexpr const char* kUserSettingsName = "thermavik.ini";
// Every line said on standard error, kept in the settings folder too.
inline constexpr const char* kLogName = "thermavik.log";
// A settings file larger than this is no settings file of the program's.
constexpr std::size_t kUserSettingsLimit = 64 * 1024;

// The folder "ComRs" is in: `settingsDir`, or the working folder (the empty path).
std::filesystem::path SettingsFolder(const std::string& settingsDir);

struct SettingLine {
    int line = 0; // from 1
    std::string key;
    std::string value;
};

struct ParsedSettings {
    std::vector<SettingLine> settings;
    std::vector<std::string> problems; // "line 3: ..." for each line that is none of the forms
};

ParsedSettings ParseUserSettings(std::string_view text);

// A key and the value to give it; nullopt removes the key.
using SettingChange = std::pair<std::string, std::optional<std::string>>;

// `text` with each change made: the key's line rewritten in place (the first one; later ones
// dropped), or added at the end. Comments and the other keys stay as they were.
std::string WithSettings(std::string_view text, const std::vector<SettingChange>& changes);

// The settings file read as a user's file is (regular, no waiting, at most the limit), and
// written whole through a file renamed over it. Failures are returned as one line naming the
// file and the reason.
class UserSettingsFile {
public:
    explicit UserSettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The content; empty when there is no file. `error` gets the reason it cannot be read.
    std::string read(std::string& error) const;
    // Reads the file, makes the changes and writes it back; empty when it worked.
    std::string change(const std::vector<SettingChange>& changes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace thermavik::app
