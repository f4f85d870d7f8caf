/*
 * Applies what the window's menu changes to the running monitor and outputs, and then writes it to
 * the settings file. The live change comes first, so when only the saving fails it still holds for
 * this run. startRecord and setLimits hand such an error back to the caller, while stopRecord and
 * setNotices leave it at the report made in save.
 */
#include "program/run_settings.h"

#include "core/diagnostics.h"
#include "core/text_value.h"

namespace thermavik::program {

// A record the options ask for wins over the remembered file; with neither, recordFile_ starts
// empty. The three references are kept, so their objects must outlive this one.
RunSettings::RunSettings(const Options& options, app::MonitorApp& monitor, OutputSet& outputs)
    : options_(options), monitor_(monitor), outputs_(outputs),
      folder_(app::SettingsFolder(options.settingsDir)), file_(folder_ / app::kUserSettingsName),
      recordFile_(options.record.empty() ? options.recordFile : options.record),
      hysteresis_(options.hysteresis) {}

std::string RunSettings::save(const std::vector<app::SettingChange>& changes) {
    std::string error = file_.change(changes);
    if (!error.empty()) {
        core::Report(error);
    }
    return error;
}

std::string RunSettings::startRecord(const std::string& path) {
    // A refused path leaves recordFile_ and the settings file as they were.
    if (std::string error = outputs_.startRecord(path); !error.empty()) {
        error = "cannot record to " + error;
        core::Report(error);
        return error;
    }
    recordFile_ = path;
    // Two keys hold the path because stopRecord clears only "record"; "record-file" stays, to be
    // offered again.
    return save({{"record", path}, {"record-file", path}});
}

void RunSettings::stopRecord() {
    outputs_.stopRecord();
    (void)save({{"record", std::nullopt}});
}

void RunSettings::setNotices(bool on) {
    outputs_.setNotices(on);
    (void)save({{"notify", on ? "yes" : "no"}});
}

std::string RunSettings::setLimits(const core::Limits& limits, double hysteresis) {
    // Written as a negation so that a NaN is refused too. Equal limits also fail: with 20 and 20,
    // 20 < 20 is false, and nothing is changed or saved.
    if (!(limits.lower < limits.upper)) {
        return "the lower limit " + core::ShortestText(limits.lower) +
               " is not below the upper limit " + core::ShortestText(limits.upper);
    }
    monitor_.setLimits(limits);
    hysteresis_ = hysteresis;
    return save({{"upper", core::ShortestText(limits.upper)},
                 {"lower", core::ShortestText(limits.lower)},
                 {"hysteresis", core::ShortestText(hysteresis)}});
}

} // namespace thermavik::program
