#include "platform/desktop/qt_desktop.h"

#include "core/diagnostics.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace thermavik::platform {

QtDesktop::QtDesktop(QWidget* owner, int dismissBoxesAfterMs)
    : owner_(owner), dismissAfterMs_(dismissBoxesAfterMs) {}

void QtDesktop::MessageBox(const std::string& message, const std::string& title,
                           const std::string& reason) {
    QMessageBox box(owner_);
    box.setObjectName("warningBox");
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(message));
    if (!reason.empty()) {
        box.setInformativeText(QString::fromStdString(core::Printable(reason)));
    }
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    if (dismissAfterMs_ > 0) {
        QTimer::singleShot(dismissAfterMs_, &box, &QMessageBox::accept);
    }
    box.exec();
}

void QtDesktop::Beep() {
    // The X bell is silent on many desktops; the sound theme's bell is heard where there is one.
    if (!bell_.ring()) {
        QApplication::beep();
    }
}

void QtDesktop::OpenUrl(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

} // namespace thermavik::platform
