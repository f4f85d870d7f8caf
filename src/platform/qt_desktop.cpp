#include "platform/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#ifdef THERMAVIK_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace thermavik::platform {

QtDesktop::QtDesktop(QWidget* owner, int dismissBoxesAfterMs)
    : owner_(owner), dismissAfterMs_(dismissBoxesAfterMs) {
#ifdef THERMAVIK_HAVE_CANBERRA
    ca_context* context = nullptr;
    if (ca_context_create(&context) == CA_SUCCESS) {
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Thermavik", nullptr);
        bell_ = context;
    }
#endif
}

QtDesktop::~QtDesktop() {
#ifdef THERMAVIK_HAVE_CANBERRA
    if (bell_ != nullptr) {
        ca_context_destroy(static_cast<ca_context*>(bell_));
    }
#endif
}

void QtDesktop::MessageBox(const std::string& message, const std::string& title) {
    QMessageBox box(owner_);
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(message));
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
#ifdef THERMAVIK_HAVE_CANBERRA
    if (bell_ != nullptr &&
        ca_context_play(static_cast<ca_context*>(bell_), 0, CA_PROP_EVENT_ID, "bell",
                        CA_PROP_EVENT_DESCRIPTION, "temperature alarm", nullptr) == CA_SUCCESS) {
        return;
    }
#endif
    QApplication::beep();
}

void QtDesktop::OpenUrl(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

} // namespace thermavik::platform
