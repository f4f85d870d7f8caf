#pragma once

#include "core/diagnostics.h"
#include "os/log_file.h"

#include <cstddef>
#include <filesystem>

namespace thermavik::program {

// The log file keeps this much, and as much again in "<log>.1".
constexpr std::size_t kLogLimit = 256 * 1024;

// Every line reported on standard error, with its local time, in the log file of the settings
// folder. A log that cannot be written is said once on standard error, never in itself.
class LogKeeper : public core::ReportSink {
public:
    explicit LogKeeper(const std::filesystem::path& path, std::size_t limit = kLogLimit)
        : file_(path, limit) {}
    void keep(std::string_view line) override;

private:
    os::LogFile file_;
    bool failing_ = false;
};

} // namespace thermavik::program
