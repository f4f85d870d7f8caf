// The notices through the freedesktop notification service (org.freedesktop.Notifications)
// on the session bus.

#include "platform/desktop/desktop_notices.h"

#include "core/diagnostics.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QObject>
#include <QVariantMap>
#include <utility>

namespace thermavik::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The service's urgency levels.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
constexpr int kServersDefaultTimeout = -1;

// Why the session bus has no notification service, running or to be started; empty when it
// has one.
QString Absence(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        const QString error = bus.lastError().message();
        return "no session bus" + (error.isEmpty() ? QString() : ": " + error);
    }
    const QDBusConnectionInterface* daemon = bus.interface();
    if (daemon->isServiceRegistered(kService).value()) {
        return {};
    }
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    if (startable.isValid() && startable.value().contains(kService)) {
        return {};
    }
    return kService + " is not on the session bus";
}
} // namespace

struct DesktopNotices::Service {
    explicit Service(QDBusConnection b) : bus(std::move(b)) {}
    QDBusConnection bus;
    QObject calls; // the replies awaited; none is awaited once the notices go
    core::FailureReport failures;
};

DesktopNotices::DesktopNotices() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (const QString why = Absence(bus); !why.isEmpty()) {
        core::Report(NoServiceLine(why.toStdString()));
        return;
    }
    service_ = std::make_unique<Service>(bus);
}

DesktopNotices::~DesktopNotices() = default;

void DesktopNotices::show(const outputs::Notice& notice) {
    if (!service_) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    const QVariantMap hints{
        {"urgency", QVariant::fromValue(notice.urgent ? kCritical : kNormal)},
        {"desktop-entry", QStringLiteral("thermavik")},
    };
    call << QStringLiteral("Thermavik") << 0U << QStringLiteral("thermavik")
         << QString::fromStdString(notice.title) << QString::fromStdString(notice.body)
         << QStringList() << hints << kServersDefaultTimeout;
    // Not waited for: the event thread goes on while the service shows it.
    auto* watcher = new QDBusPendingCallWatcher(service_->bus.asyncCall(call), &service_->calls);
    Service* service = service_.get();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &service_->calls,
                     [service, watcher] {
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             service->failures.failed("desktop notice not shown: " +
                                                      watcher->error().message().toStdString());
                         } else {
                             service->failures.succeeded("desktop notices are shown again");
                         }
                     });
}

} // namespace thermavik::platform
