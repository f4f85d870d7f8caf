#pragma once

// What a Windows shortcut (.lnk) starts, read from the file as Windows lays it out: a fixed
// header, the target as a list of shell items (skipped), the target's path, then the counted
// strings the header's flags announce. And the split of a Windows command line into the
// arguments a program gets.

#include "support/files.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace thermavik::testing {

struct ShellLink {
    std::string target;
    std::string arguments;
    std::string workingFolder;
    std::string icon;
};

namespace shell_link {
constexpr std::size_t kHeaderSize = 0x4C;
constexpr std::size_t kFlagsAt = 0x14;
enum Flag : std::uint32_t {
    kHasItemList = 0x1,
    kHasTargetPath = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingFolder = 0x10,
    kHasArguments = 0x20,
    kHasIcon = 0x40,
    kIsUnicode = 0x80,
};
// Where the target's path lies inside its block, when the block says it has one.
constexpr std::size_t kLocalPathOffsetAt = 0x10;
constexpr std::size_t kPathSuffixOffsetAt = 0x18;
constexpr std::uint32_t kHasLocalPath = 0x1;

inline std::uint32_t Number(const std::string& b, std::size_t at, std::size_t size) {
    std::uint32_t n = 0;
    for (std::size_t i = size; i-- > 0;) {
        n = n << 8 | std::uint8_t(b.at(at + i));
    }
    return n;
}

inline std::string Text(const std::string& b, std::size_t at) {
    return std::string(b.c_str() + at);
}
} // namespace shell_link

// Nothing when the file is missing or not a whole shortcut.
inline std::optional<ShellLink> ReadShellLink(const std::filesystem::path& path) {
    using namespace shell_link;
    const std::string b = ReadBytes(path);
    if (b.size() < kHeaderSize || Number(b, 0, 4) != kHeaderSize) {
        return std::nullopt;
    }
    try {
        const std::uint32_t flags = Number(b, kFlagsAt, 4);
        std::size_t at = kHeaderSize;
        if (flags & kHasItemList) {
            at += 2 + Number(b, at, 2);
        }
        ShellLink link;
        if (flags & kHasTargetPath) {
            if (Number(b, at + 8, 4) & kHasLocalPath) {
                link.target = Text(b, at + Number(b, at + kLocalPathOffsetAt, 4)) +
                              Text(b, at + Number(b, at + kPathSuffixOffsetAt, 4));
            }
            at += Number(b, at, 4);
        }
        std::string ignored;
        const std::pair<Flag, std::string*> strings[] = {{kHasName, &ignored},
                                                         {kHasRelativePath, &ignored},
                                                         {kHasWorkingFolder, &link.workingFolder},
                                                         {kHasArguments, &link.arguments},
                                                         {kHasIcon, &link.icon}};
        for (const auto& [flag, field] : strings) {
            if (!(flags & flag)) {
                continue;
            }
            const std::size_t count = Number(b, at, 2);
            const std::size_t unit = (flags & kIsUnicode) ? 2 : 1;
            const std::string raw = b.substr(at + 2, count * unit);
            if (raw.size() != count * unit) {
                return std::nullopt;
            }
            *field = unit == 1 ? raw
                               : QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()),
                                                    qsizetype(count))
                                     .toStdString();
            // Wine counts a terminating NUL in, Windows does not.
            while (!field->empty() && field->back() == '\0') {
                field->pop_back();
            }
            at += 2 + count * unit;
        }
        return link;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

// The arguments a Windows program makes of its command line: split at blanks outside double
// quotes; backslashes are themselves except before a quote, where each pair is one backslash
// and an odd one makes the quote a character.
inline QStringList WindowsArguments(const std::string& commandLine) {
    QStringList args;
    std::string current;
    bool quoted = false;
    bool started = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\') {
            const std::size_t run =
                std::min(commandLine.find_first_not_of('\\', i), commandLine.size()) - i;
            const bool beforeQuote = i + run < commandLine.size() && commandLine[i + run] == '"';
            current.append(beforeQuote ? run / 2 : run, '\\');
            if (beforeQuote && run % 2 == 1) {
                current += '"';
                ++i;
            }
            i += run - 1;
            started = true;
        } else if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (started) {
                args << QString::fromStdString(current);
            }
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started) {
        args << QString::fromStdString(current);
    }
    return args;
}

} // namespace thermavik::testing
