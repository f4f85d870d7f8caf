#pragma once

#include "app/monitor_app.h"
#include "app/state_json.h"
#include "core/diagnostics.h"
#include "os/atomic_file.h"

#include <filesystem>
#include <string>

namespace thermavik::app {

// The displayed state kept in a file for scripts and kiosks to read. Each write replaces the
// file as a whole, so a reader sees the old state or the new one, never a mix.
class StateFile {
public:
    // `more`: keys of the state beyond the monitor's own (StateJson), written with each state.
    explicit StateFile(std::filesystem::path path, StateSections more = {})
        : path_(path), file_(std::move(path)), more_(std::move(more)) {}

    // Writes the state, unless the file holds these very bytes from the last write. A failure
    // is said on standard error once per cause, and once when a write works again; the next
    // call tries again whatever it holds.
    void write(const MonitorApp& app);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    os::FileReplacer file_;
    StateJsonWriter json_;
    StateSections more_;
    bool current_ = false; // the file holds what json_ gave the call before

    core::FailureReport report_;
};

} // namespace thermavik::app
