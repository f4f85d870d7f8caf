/*
 * Reads a text of "ID = name" lines into a map from sensor ID to name. LoadNames fetches the file
 * under a size limit and ParseNames goes through it line by line. A line that does not fit is
 * noted in problems and skipped, so the others still count.
 */
#include "wall/board_names.h"

#include "app/json_writer.h"
#include "os/regular_file.h"

namespace thermavik::wall {

namespace {

std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool Utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = c < 0x80 ? 1 : app::Utf8CharacterLength(s, i);
        // A length of 0 has to end the loop, since i would otherwise stand still. Control
        // characters are refused as well, so a tab inside a name rejects its line.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            return false;
        }
        i += length;
    }
    return true;
}

bool HexWord(std::string_view key) {
    return !key.empty() && key.size() <= 64 &&
           key.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

} // namespace

// Makes different spellings of an ID meet: "28 0a c5" and "280AC5" both give "280AC5". HexWord
// accepts capitals alone, so it must be given this form.
std::string IdKey(std::string_view id) {
    std::string key;
    for (const char c : id) {
        if (c != ' ') {
            key += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    }
    return key;
}

BoardNames ParseNames(std::string_view text) {
    BoardNames names;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so a reported number matches the line in the file.
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first '=' divides the line, so a name may contain more of them. Without one the name
        // stays empty and the line is reported.
        const std::size_t equals = line.find('=');
        const std::string key = IdKey(Trimmed(line.substr(0, equals)));
        const std::string_view name = equals == std::string_view::npos
                                          ? std::string_view()
                                          : Trimmed(line.substr(equals + 1));
        if (!HexWord(key) || name.empty() || name.size() > kMostName || !Utf8(name)) {
            names.problems.push_back("line " + std::to_string(number) +
                                     ": not \"ID = name\" (a sensor ID in hexadecimal, a name "
                                     "of at most 64 bytes of UTF-8)");
            continue;
        }
        // A repeated ID takes the name of its last valid line.
        names.byId[key] = std::string(name);
    }
    return names;
}

BoardNames LoadNames(const std::filesystem::path& path, std::string& error) {
    constexpr os::FileRules kRules{kMostNamesFile, "larger than 1 MiB, more than a names file"};
    const os::FileContent read = os::ReadRegularFile(path, kRules);
    // On success error is left as it was, so a caller should pass it in empty.
    if (!read.error.empty()) {
        error = read.error;
        return {};
    }
    return ParseNames(read.content);
}

} // namespace thermavik::wall
