#include "program/output_set.h"

#include "core/diagnostics.h"
#include "os/record_file.h"
#include "outputs/notices.h"
#include "outputs/publisher.h"
#include "outputs/record.h"
#include "platform/desktop/desktop_notices.h"
#include "platform/desktop/qt_language.h"
#include "platform/mqtt/mosquitto_session.h"
#include "platform/state_file/state_writer.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <chrono>
#include <random>

namespace thermavik::program {

namespace {

std::string ClientId(const std::string& boardId) {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    return "thermavik-" + boardId + "-" + suffix;
}

} // namespace

struct OutputSet::Parts {
    const Options* options = nullptr;
    app::MonitorApp* monitor = nullptr;
    std::string recording;
    std::unique_ptr<os::RecordFile> recordFile;
    std::unique_ptr<outputs::Recorder> recorder;
    std::unique_ptr<outputs::Publisher> publisher;
    std::unique_ptr<platform::DesktopNotices> desktopNotices;
    std::unique_ptr<outputs::Notices> notices;
    std::unique_ptr<platform::StateWriter> stateWriter;
};

OutputSet::OutputSet() : parts_(std::make_unique<Parts>()) {}
OutputSet::~OutputSet() = default;

void OutputSet::start(const Options& options, app::MonitorApp& monitor) {
    Parts& p = *parts_;
    p.options = &options;
    p.monitor = &monitor;
    // First of the observers: the state file is written before the other outputs follow.
    p.stateWriter =
        std::make_unique<platform::StateWriter>(options.stateFile, options.stateEveryMs, monitor);
    monitor.observe(*p.stateWriter);
    if (!options.record.empty()) {
        if (const std::string error = startRecord(options.record); !error.empty()) {
            core::Report("--record " + error);
        }
    }
    if (options.broker) {
        const outputs::BrokerAddress& address = *options.broker;
        const std::string ca = options.mqttCa;
        auto makeSession = [address, ca](const std::string& boardId) {
            auto session =
                std::make_unique<platform::MosquittoSession>(address, ClientId(boardId), ca);
            if (!session->error().empty()) {
                core::Report("mqtt " + outputs::Redacted(address) + ": " + session->error());
            }
            return std::unique_ptr<outputs::BrokerSession>(std::move(session));
        };
        outputs::PublisherLimits limits;
        limits.alarmHysteresis = options.hysteresis;
        p.publisher = std::make_unique<outputs::Publisher>(
            address, Version(),
            outputs::MonitorId(QSysInfo::machineHostName().toStdString(),
                               long(QCoreApplication::applicationPid())),
            std::move(makeSession), app::ArrivalClocks(monitor.monitor.MSComm1), limits,
            options.discovery);
        monitor.observe(*p.publisher);
    }
    setNotices(options.notify);
}

std::string OutputSet::startRecord(const std::string& path) {
    Parts& p = *parts_;
    stopRecord();
    if (const std::string error = os::CheckRecordPath(path, app::kRecordHeader); !error.empty()) {
        return path + ": " + error;
    }
    const Options& options = *p.options;
    p.recordFile = std::make_unique<os::RecordFile>(path, std::string(app::kRecordHeader));
    os::RecordFile& file = *p.recordFile;
    p.recorder = std::make_unique<outputs::Recorder>(
        path, [&file](std::string_view line) { return file.append(line); },
        std::chrono::milliseconds(options.recordEveryMs),
        app::ArrivalClocks(p.monitor->monitor.MSComm1), options.hysteresis);
    p.monitor->observe(*p.recorder);
    p.recording = path;
    if (setDrain) {
        setDrain(DrainEveryMs(options, true));
    }
    return {};
}

void OutputSet::stopRecord() {
    Parts& p = *parts_;
    if (!p.recorder) {
        return;
    }
    p.recorder->finish();
    p.monitor->unobserve(*p.recorder);
    p.recorder.reset();
    p.recordFile.reset();
    p.recording.clear();
    if (setDrain) {
        setDrain(DrainEveryMs(*p.options, false));
    }
}

const std::string& OutputSet::recording() const {
    return parts_->recording;
}

void OutputSet::setNotices(bool on) {
    Parts& p = *parts_;
    if (!on && p.notices) {
        p.monitor->unobserve(*p.notices);
        p.notices.reset();
        p.desktopNotices.reset();
    }
    if (!on || p.notices) {
        return;
    }
    const Options& options = *p.options;
    p.desktopNotices = std::make_unique<platform::DesktopNotices>();
    platform::DesktopNotices& desktop = *p.desktopNotices;
    p.notices = std::make_unique<outputs::Notices>(
        [&desktop](const outputs::Notice& n) { desktop.show(n); }, platform::QtTranslate,
        outputs::NoticeRules{options.hysteresis, std::chrono::milliseconds(options.notifyAfterMs)});
    p.monitor->observe(*p.notices);
}

bool OutputSet::noticesOn() const {
    return parts_->notices != nullptr;
}

void OutputSet::finish() {
    if (parts_->recorder) {
        parts_->recorder->finish();
    }
    if (parts_->publisher) {
        parts_->publisher->finish();
    }
    if (parts_->stateWriter) {
        parts_->stateWriter->finish();
    }
}

} // namespace thermavik::program
