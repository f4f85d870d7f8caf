#include "board/script_file.h"

#include "os/regular_file.h"
#include "os/shared_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif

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

ScriptFolder::ScriptFolder(const std::string& path) : path_(path) {
#ifndef _WIN32
    std::error_code failure;
    fd_ = os::OpenFolder(path, failure);
    if (fd_ < 0) {
        error_ = "cannot open the folder " + path + ": " + failure.message();
    }
#endif
}

ScriptFolder::~ScriptFolder() {
#ifndef _WIN32
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

std::vector<std::string> ScriptFolder::names(std::string& error) const {
    std::vector<std::string> names;
    std::error_code ec;
#ifndef _WIN32
    names = os::FolderNames(fd_, ec);
#else
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
        names.push_back(entry.path().filename().string());
    }
#endif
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
