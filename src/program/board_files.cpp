#include "program/board_files.h"

#include "core/diagnostics.h"
#include "os/port_device.h"
#include "outputs/board_file.h"

#include <optional>
#include <utility>

namespace thermavik::program {

BoardFiles::BoardFiles(const Options& options, app::MonitorApp& monitor, BoardNames& names)
    : options_(options), monitor_(monitor), names_(names) {}

BoardFiles::~BoardFiles() {
    if (const auto it = names_.find(name_); it != names_.end() && it->second == this) {
        names_.erase(it);
    }
}

std::string BoardFiles::nameOf(const core::Monitor& m) {
    std::string name = outputs::BoardFileName(m.state.SensorIdText, m.portName);
    bool refused = false;
    const auto it = names_.find(name);
    const bool taken = name != m.portName && it != names_.end() && it->second != this;
    if (taken && !it->second->monitor_.monitor.MSComm1.portOpen()) {
        BoardFiles& holder = *it->second;
        it->second = this;
        holder.yieldName();
    } else if (taken) {
        if (refusedId_ != name) {
            core::Report(m.portName + ": the board names the sensor " + name +
                         ", which another board has; its files keep the port's name");
            refusedId_ = name;
        }
        name = m.portName;
        refused = true;
    }
    if (name != name_) {
        if (const auto old = names_.find(name_); old != names_.end() && old->second == this) {
            names_.erase(old);
        }
        names_[name] = this;
        name_ = name;
    }
    settled_ = !refused;
    return name;
}

void BoardFiles::yieldName() {
    refusedId_ = name_; // the board is not at this port now: nothing to say of it
    settled_ = false;   // the name is another's now: choose again
    follow(monitor_.monitor);
}

void BoardFiles::follow(const core::Monitor& m) {
    // A name this board holds stays its own until the sensor ID changes or the board yields it:
    // no other board can take it meanwhile, so the files stay where they are.
    if (settled_ && m.state.SensorIdText == followedId_) {
        return;
    }
    const std::string before = std::exchange(followedId_, m.state.SensorIdText);
    const std::string name = os::PortNameInFiles(nameOf(m));
    if (!options_.stateFile.empty()) {
        const std::string path = outputs::BoardFilePath(options_.stateFile, name);
        if (path != statePath_) {
            startState(path, !before.empty() && before != followedId_);
        }
    }
    if (!options_.record.empty()) {
        const std::string path = outputs::BoardFilePath(options_.record, name);
        if (path != recordPath_) {
            startRecord(path);
        }
    }
}

// The link's quality goes on in the new file (the board's, or the port's for a board that
// gave its name up), from scratch for another board on the port.
void BoardFiles::startState(const std::string& path, bool anotherBoard) {
    std::optional<outputs::LinkQuality> quality;
    if (state_) {
        state_->finish();
        quality = state_->quality();
    }
    state_.reset(); // the old file's timer goes before the new one starts
    state_ = std::make_unique<platform::StateWriter>(path, options_.stateEveryMs, monitor_);
    statePath_ = path;
    if (quality) {
        if (anotherBoard) {
            quality->restart();
        }
        state_->carryOn(*quality);
    }
}

void BoardFiles::startRecord(const std::string& path) {
    stopRecord();
    recordPath_ = path; // a file that cannot be had is said once, not at every event
    if (const std::string error = os::CheckRecordPath(path, app::kRecordHeader); !error.empty()) {
        core::Report("--record " + path + ": " + error);
        return;
    }
    recordFile_ = std::make_unique<os::RecordFile>(path, std::string(app::kRecordHeader));
    os::RecordFile& file = *recordFile_;
    recorder_ = std::make_unique<outputs::Recorder>(
        path, [&file](std::string_view line) { return file.append(line); },
        std::chrono::milliseconds(options_.recordEveryMs),
        app::ArrivalClocks(monitor_.monitor.MSComm1), options_.hysteresis);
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
