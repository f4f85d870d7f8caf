// The notices as balloons of an icon in the system tray.

#include "platform/desktop/desktop_notices.h"

#include "core/diagnostics.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace thermavik::platform {

namespace {
// The window's icon, for the tray; a standard one where no window has one.
QIcon TrayIcon() {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->windowIcon().isNull()) {
            return w->windowIcon();
        }
    }
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}
} // namespace

struct DesktopNotices::Service {
    QSystemTrayIcon tray;
};

DesktopNotices::DesktopNotices() {
    // The tray icon is a widget of the window system: without the window there is none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        core::Report(NoServiceLine("the system tray needs the window"));
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        core::Report(NoServiceLine("no system tray"));
        return;
    }
    service_ = std::make_unique<Service>();
    service_->tray.setIcon(TrayIcon());
    service_->tray.setToolTip(QStringLiteral("Thermavik"));
    service_->tray.show();
}

DesktopNotices::~DesktopNotices() = default;

void DesktopNotices::show(const outputs::Notice& notice) {
    if (!service_) {
        return;
    }
    service_->tray.showMessage(
        QString::fromStdString(notice.title), QString::fromStdString(notice.body),
        notice.urgent ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

} // namespace thermavik::platform
