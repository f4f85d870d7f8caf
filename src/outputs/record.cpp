#include "outputs/record.h"

#include <cstdio>
#include <utility>

namespace thermavik::outputs {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string RecordRow(const Sample& s, std::string_view note) {
    std::string row = app::UtcText(s.time);
    for (const std::string_view field :
         {std::string_view(s.temperature), std::string_view(s.sensorId),
          std::string_view(s.sensorStatus), app::AlarmName(s.alarm), app::LinkName(s.link),
          std::string_view(s.port), note}) {
        row += ',';
        row += CsvField(field);
    }
    row += "\r\n";
    return row;
}

Recorder::Recorder(std::string name, Sink sink, std::chrono::milliseconds every, app::Clocks clocks,
                   double hysteresis)
    : name_(std::move(name)), sink_(std::move(sink)), clocks_(std::move(clocks)),
      sampler_(every, std::chrono::milliseconds(0), hysteresis) {}

void Recorder::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    due_.clear();
    sampler_.afterEvent(m, event, clocks_.now(), due_);
    for (const Sample& s : due_) {
        write(s);
    }
}

void Recorder::finish() {
    due_.clear();
    sampler_.finish(due_);
    for (const Sample& s : due_) {
        write(s);
    }
}

void Recorder::write(const Sample& sample) {
    if (lost_ > 0) {
        const double seconds = std::chrono::duration<double>(sample.time - lostSince_).count();
        char note[160];
        std::snprintf(note, sizeof note, "record lost for %.3f s from %s: %ld rows not written",
                      seconds, app::UtcText(lostSince_).c_str(), lost_);
        Sample gap = sample;
        gap.reading = false;
        gap.temperature.clear();
        gap.sensorStatus.clear();
        if (std::string error = sink_(RecordRow(gap, note)); !error.empty()) {
            lose(sample, error);
            return;
        }
        report_.succeeded("record " + name_ + ": written again; " + note);
        lost_ = 0;
    }
    if (std::string error = sink_(RecordRow(sample)); !error.empty()) {
        lose(sample, error);
    }
}

void Recorder::lose(const Sample& sample, const std::string& error) {
    if (lost_ == 0) {
        lostSince_ = sample.time;
    }
    ++lost_;
    ++lostTotal_;
    report_.failed("record " + name_ + ": cannot write: " + error +
                   "; the monitor goes on and records again when it can");
}

} // namespace thermavik::outputs
