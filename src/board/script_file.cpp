#include "board/script_file.h"

#include "os/named_folder.h"
#include "os/regular_file.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace thermavik::board {

namespace {
constexpr std::size_t kScriptLimit = 1 << 20;
constexpr std::string_view kScriptEnding = ".script";
} // namespace

std::vector<Step> ReadScript(const std::string& path, std::string& error, bool fromFolder) {
    os::FileRules rules{kScriptLimit, "larger than 1 MiB, more than a script"};
    rules.noFollow = fromFolder;
    rules.ownerOnly = fromFolder;
    const os::FileContent text = os::ReadRegularFile(path, rules);
    if (!text.error.empty()) {
        error = "cannot read " + path + ": " + text.error;
        return {};
    }
    std::vector<Step> steps;
    try {
        steps = ParseScript(text.content);
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (Step& step : steps) {
        if (!step.until.empty() && std::filesystem::path(step.until).is_relative()) {
            step.until = (folder / step.until).string();
        }
    }
    return steps;
}

std::vector<std::string> ScriptsIn(const std::string& folder, std::string& error) {
    // The way to the folder is checked as every folder a user names; a link at a script's own
    // name is refused when it is read.
    if (const std::error_code failure = os::CheckNamedFolder(folder)) {
        error = "cannot open the folder " + folder + ": " + failure.message();
        return {};
    }
    std::vector<std::string> scripts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kScriptEnding.size() &&
            name.compare(name.size() - kScriptEnding.size(), kScriptEnding.size(), kScriptEnding) ==
                0) {
            scripts.push_back(entry.path().string());
        }
    }
    if (ec) {
        error = "cannot list the folder " + folder + ": " + ec.message();
        return {};
    }
    if (scripts.empty()) {
        error = "the folder " + folder + " holds no file whose name ends in .script";
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

bool UntilReached(const Step& step) {
    std::error_code ec;
    return !step.until.empty() && std::filesystem::exists(step.until, ec);
}

} // namespace thermavik::board
