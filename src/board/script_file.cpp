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

std::vector<Step> ReadScript(const std::string& path, std::string& error,
                             const ScriptFolder* from) {
    os::FileRules rules{kScriptLimit, "larger than 1 MiB, more than a script"};
    rules.noFollow = from != nullptr;
    rules.ownerOnly = from != nullptr;
    std::filesystem::path at = path;
    if (from != nullptr && from->descriptor() >= 0) {
        rules.within = from->descriptor();
        at = at.filename();
    }
    const os::FileContent text = os::ReadRegularFile(at, rules);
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

ScriptFolder::ScriptFolder(const std::string& path) : path_(path), folder_(path) {
    if (folder_.failure()) {
        error_ = "cannot open the folder " + path + ": " + folder_.failure().message();
    }
}

std::vector<std::string> ScriptFolder::names(std::string& error) const {
    std::error_code ec;
    std::vector<std::string> names = folder_.names(ec);
    if (ec) {
        error = "cannot list the folder " + path_ + ": " + ec.message();
        return {};
    }
    return names;
}

std::vector<std::string> ScriptFolder::scripts(std::string& error) const {
    if (!error_.empty()) {
        error = error_;
        return {};
    }
    std::vector<std::string> scripts;
    for (const std::string& name : names(error)) {
        if (name.size() > kScriptEnding.size() &&
            name.compare(name.size() - kScriptEnding.size(), kScriptEnding.size(), kScriptEnding) ==
                0) {
            scripts.push_back((std::filesystem::path(path_) / name).string());
        }
    }
    if (scripts.empty() && error.empty()) {
        error = "the folder " + path_ + " holds no file whose name ends in .script";
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

bool UntilReached(const Step& step) {
    std::error_code ec;
    return !step.until.empty() && std::filesystem::exists(step.until, ec);
}

} // namespace thermavik::board
