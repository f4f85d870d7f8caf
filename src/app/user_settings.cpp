/*
 * Reads and edits the settings text, line by line, and keeps it in a file. ParseUserSettings and
 * WithSettings share the same helpers, so a line that parses as a setting is also one that a
 * change can find. UserSettingsFile::change runs the whole path: read the file, edit the text in
 * memory, replace the file; a failed read stops it before anything is written.
 */
#include "app/user_settings.h"

#include "os/atomic_file.h"
#include "os/regular_file.h"

namespace thermavik::app {

namespace {

// The result is a view into `text`, so it lives no longer than the text does. Trimming "\r" as
// well lets files with "\r\n" line ends parse.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Expects a trimmed line; with leading blanks an indented "#" would not be seen.
bool Comment(std::string_view line) {
    return line.empty() || line.front() == '#' || line.front() == ';';
}

// Calls `each` with every line of the text, without its end of line.
template <typename Each> void ForEachLine(std::string_view text, Each each) {
    // A final newline gives no extra empty line: "a\n\nb\n" is passed on as "a", "" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// Splits at the first "=", so "a = b=c" gives "a" and "b=c". An empty value is accepted, an empty
// key is not.
std::optional<std::pair<std::string, std::string>> KeyValue(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = Trimmed(line.substr(0, equals));
    if (key.empty()) {
        return std::nullopt;
    }
    return std::pair{std::string(key), std::string(Trimmed(line.substr(equals + 1)))};
}

} // namespace

std::filesystem::path SettingsFolder(const std::string& settingsDir) {
    return std::filesystem::path(settingsDir);
}

ParsedSettings ParseUserSettings(std::string_view text) {
    ParsedSettings parsed;
    int number = 0;
    ForEachLine(text, [&](std::string_view raw) {
        // Counted before comments are skipped, so the numbers match the lines of the file.
        ++number;
        const std::string_view line = Trimmed(raw);
        if (Comment(line)) {
            return;
        }
        if (const auto kv = KeyValue(line)) {
            parsed.settings.push_back({number, kv->first, kv->second});
        } else {
            parsed.problems.push_back("line " + std::to_string(number) +
                                      ": not of the form \"key = value\"");
        }
    });
    return parsed;
}

std::string WithSettings(std::string_view text, const std::vector<SettingChange>& changes) {
    std::vector<bool> done(changes.size(), false);
    std::string result;
    ForEachLine(text, [&](std::string_view raw) {
        const std::string_view line = Trimmed(raw);
        const auto kv = Comment(line) ? std::nullopt : KeyValue(line);
        for (std::size_t i = 0; kv && i < changes.size(); ++i) {
            if (changes[i].first == kv->first) {
                if (!done[i] && changes[i].second) {
                    result += changes[i].first + " = " + *changes[i].second + "\n";
                }
                // Also set when the change removes the key: this line and later ones of the key
                // are dropped, and the loop at the end adds nothing.
                done[i] = true;
                return;
            }
        }
        result += std::string(Trimmed(raw)) + "\n";
    });
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!done[i] && changes[i].second) {
            result += changes[i].first + " = " + *changes[i].second + "\n";
        }
    }
    return result;
}

std::string UserSettingsFile::read(std::string& error) const {
    os::FileRules rules;
    rules.limit = kUserSettingsLimit;
    rules.tooLarge = "larger than a settings file of this program";
    os::FileContent file = os::ReadRegularFile(path_, rules);
    // A missing file is not an error, so the first change can start from empty text and create it.
    error = file.missing || file.error.empty() ? std::string() : path_.string() + ": " + file.error;
    return file.missing || !error.empty() ? std::string() : std::move(file.content);
}

std::string UserSettingsFile::change(const std::vector<SettingChange>& changes) const {
    std::string error;
    const std::string before = read(error);
    // Going on with the empty text of a failed read would replace the user's file with the changes
    // alone.
    if (!error.empty()) {
        return error + "; the settings are not saved";
    }
    const std::string content = WithSettings(before, changes);
    if (const std::error_code ec = os::ReplaceFile(path_, content, true)) {
        return path_.string() + ": cannot be written: " + ec.message();
    }
    return {};
}

} // namespace thermavik::app
