#pragma once

#include "board/board.h"
#include "os/named_folder.h"

#include <string>
#include <vector>

namespace thermavik::board {

// A folder of scripts, opened once with its way checked as every folder a user names. It is
// listed, and its scripts read (ReadScript), through what was opened, so a folder put at its
// path afterwards (a link to another) is not what is listed or read.
class ScriptFolder {
public:
    explicit ScriptFolder(const std::string& path);

    // Why it cannot be opened; empty when it is open.
    const std::string& error() const { return error_; }
    // Its files whose names end in ".script", one per board, in the order of their names.
    // Empty with `error` saying why when there is none to be had.
    std::vector<std::string> scripts(std::string& error) const;
    // The folder as opened, -1 on Windows (where it is read by its path).
    int descriptor() const { return folder_.descriptor(); }

private:
    std::vector<std::string> names(std::string& error) const;

    std::string path_;
    std::string error_;
    os::NamedFolder folder_;
};

// The steps of the script at `path`, with each relative "until" file taken from the script's
// folder; empty with `error` saying why when it cannot be read. A script `from` a folder's
// listing, rather than named, is read there (not through its path again), and is refused
// when it is a link, when others may write it or when another user owns it.
std::vector<Step> ReadScript(const std::string& path, std::string& error,
                             const ScriptFolder* from = nullptr);

// Whether the file that ends the step is there.
bool UntilReached(const Step& step);

} // namespace thermavik::board
