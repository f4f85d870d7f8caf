#include "program/board_files.h"

#include "core/diagnostics.h"
#include "outputs/board_file.h"

namespace thermavik::program {

BoardFiles::BoardFiles(const Options& options, app::MonitorApp& monitor)
    : options_(options), monitor_(monitor) {}

void BoardFiles::follow(const core::Monitor& m) {
    const std::string name = outputs::BoardFileName(m.state.SensorIdText, m.portName);
    if (!options_.stateFile.empty()) {
        const std::string path = outputs::BoardFilePath(options_.stateFile, name);
        if (path != statePath_) {
            if (state_) {
                state_->finish();
            }
            state_.reset(); // the old file's timer goes before the new one starts
            state_ = std::make_unique<platform::StateWriter>(path, options_.stateEveryMs, monitor_);
            statePath_ = path;
        }
    }
    if (!options_.record.empty()) {
        const std::string path = outputs::BoardFilePath(options_.record, name);
        if (path != recordPath_) {
            startRecord(path);
        }
    }
}

void BoardFiles::startRecord(const std::string& path) {
    stopRecord();
    recordPath_ = path; // a file that cannot be had is said once, not at every event
    if (const std::string error = os::CheckRecordPath(path, outputs::kRecordHeader);
        !error.empty()) {
        core::Report("--record " + path + ": " + error);
        return;
    }
    recordFile_ = std::make_unique<os::RecordFile>(path, std::string(outputs::kRecordHeader));
    os::RecordFile& file = *recordFile_;
    recorder_ = std::make_unique<outputs::Recorder>(
        path, [&file](std::string_view line) { return file.append(line); },
        std::chrono::milliseconds(options_.recordEveryMs),
        outputs::ArrivalClocks(monitor_.monitor.MSComm1), options_.hysteresis);
}

void BoardFiles::stopRecord() {
    if (recorder_) {
        recorder_->finish();
    }
    recorder_.reset();
    recordFile_.reset();
    recordPath_.clear();
}

void BoardFiles::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    follow(m);
    if (state_) {
        state_->afterEvent(m, event);
    }
    if (recorder_) {
        recorder_->afterEvent(m, event);
    }
}

void BoardFiles::finish() {
    if (recorder_) {
        recorder_->finish();
    }
    if (state_) {
        state_->finish();
    }
}

} // namespace thermavik::program
