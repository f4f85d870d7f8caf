#pragma once

#include "core/diagnostics.h"
#include "history/history.h"
#include "options/options.h"
#include "os/atomic_file.h"
#include "wall/board_names.h"
#include "wall/wall_model.h"

#include <filesystem>
#include <string>

namespace thermavik::program {

// The wall's clock: the wall clock's milliseconds.
history::Millis NowMillis();

// The names of --names; a line not understood is said and passed over.
wall::BoardNames NamesOf(const Options& options);

// The wall's tiles in the state file, written again only when they changed.
class WallStateFile {
public:
    explicit WallStateFile(std::filesystem::path path) : path_(path), file_(std::move(path)) {}
    void write(const wall::WallModel& model, history::Millis now);

private:
    std::filesystem::path path_;
    os::FileReplacer file_;
    std::string written_;
    core::FailureReport report_;
};

} // namespace thermavik::program
