#pragma once

#include "app/monitor_app.h"
#include "app/user_settings.h"
#include "core/monitor.h"
#include "options/options.h"
#include "program/output_set.h"

#include <filesystem>
#include <string>

namespace thermavik::program {

// What the window's menu changes while the monitor runs, each change made at once and kept in
// the settings file for the next start. A failure is reported (standard error and the log)
// and returned for the dialog to show.
class RunSettings {
public:
    RunSettings(const Options& options, app::MonitorApp& monitor, OutputSet& outputs);

    std::string startRecord(const std::string& path);
    void stopRecord();
    // The file recorded to, empty when none; the one chosen last, offered again.
    const std::string& recording() const { return outputs_.recording(); }
    const std::string& recordFile() const { return recordFile_; }

    void setNotices(bool on);
    bool noticesOn() const { return outputs_.noticesOn(); }

    // The limits take effect at once; the hysteresis, which the outputs were built with, at
    // the next start. Refused unless the lower limit is below the upper one.
    std::string setLimits(const core::Limits& limits, double hysteresis);
    const core::Limits& limits() const { return monitor_.monitor.limits; }
    // The hysteresis of the settings file, the one the next start takes.
    double hysteresis() const { return hysteresis_; }

    const std::filesystem::path& settingsFolder() const { return folder_; }
    std::filesystem::path logFile() const { return folder_ / app::kLogName; }
    const std::filesystem::path& settingsFile() const { return file_.path(); }
    const Options& options() const { return options_; }

private:
    std::string save(const std::vector<app::SettingChange>& changes);

    const Options& options_;
    app::MonitorApp& monitor_;
    OutputSet& outputs_;
    std::filesystem::path folder_;
    app::UserSettingsFile file_;
    std::string recordFile_;
    double hysteresis_;
};

} // namespace thermavik::program
