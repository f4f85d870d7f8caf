#include "program/output_set.h"

#include "core/diagnostics.h"
#include "os/record_file.h"
#include "outputs/notices.h"
#include "outputs/publisher.h"
#include "outputs/record.h"
#include "platform/desktop_notices.h"
#include "platform/mosquitto_session.h"
#include "platform/qt_language.h"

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
    std::unique_ptr<os::RecordFile> recordFile;
    std::unique_ptr<outputs::Recorder> recorder;
    std::unique_ptr<outputs::Publisher> publisher;
    std::unique_ptr<platform::DesktopNotices> desktopNotices;
    std::unique_ptr<outputs::Notices> notices;
};

OutputSet::OutputSet() : parts_(std::make_unique<Parts>()) {}
OutputSet::~OutputSet() = default;

void OutputSet::start(const Options& options, app::MonitorApp& monitor) {
    Parts& p = *parts_;
    if (!options.record.empty()) {
        p.recordFile =
            std::make_unique<os::RecordFile>(options.record, std::string(outputs::kRecordHeader));
        os::RecordFile& file = *p.recordFile;
        p.recorder = std::make_unique<outputs::Recorder>(
            options.record, [&file](std::string_view line) { return file.append(line); },
            std::chrono::milliseconds(options.recordEveryMs),
            outputs::ArrivalClocks(monitor.monitor.MSComm1), options.hysteresis);
        monitor.observe(*p.recorder);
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
            std::move(makeSession), outputs::ArrivalClocks(monitor.monitor.MSComm1), limits,
            options.discovery);
        monitor.observe(*p.publisher);
    }
    if (options.notify) {
        p.desktopNotices = std::make_unique<platform::DesktopNotices>();
        platform::DesktopNotices& desktop = *p.desktopNotices;
        p.notices = std::make_unique<outputs::Notices>(
            [&desktop](const outputs::Notice& n) { desktop.show(n); }, platform::QtTranslate,
            outputs::NoticeRules{options.hysteresis,
                                 std::chrono::milliseconds(options.notifyAfterMs)});
        monitor.observe(*p.notices);
    }
}

void OutputSet::finish() {
    if (parts_->recorder) {
        parts_->recorder->finish();
    }
    if (parts_->publisher) {
        parts_->publisher->finish();
    }
}

} // namespace thermavik::program
