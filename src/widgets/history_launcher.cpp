#include "widgets/history_launcher.h"

#include "widgets/window_placement.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

namespace thermavik::widgets {

HistoryLauncher::HistoryLauncher(QWidget& mainView, const history::History& history,
                                 std::function<history::DrawnLimits()> limits)
    : QObject(&mainView), mainView_(mainView), history_(history), limits_(std::move(limits)) {
    if (QWidget* chart = mainView.findChild<QWidget*>("ShiWenQXPicture")) {
        chart->installEventFilter(this);
    }
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &mainView);
    connect(shortcut, &QShortcut::activated, this, &HistoryLauncher::open);
}

HistoryLauncher::~HistoryLauncher() = default;

void HistoryLauncher::open() {
    if (!window_) {
        window_ = std::make_unique<HistoryWindow>(history_, limits_, true);
        place();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HistoryLauncher::place() {
    const QScreen* screen = mainView_.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect main = mainView_.frameGeometry();
    // The window manager's frame, known for the main window, is taken to be the same.
    const QSize frame = main.size() - mainView_.geometry().size();
    // The current temperature and the status line: the live alarm.
    QRect keep;
    for (const char* name : {"室温Label1", "Frame4"}) {
        if (const auto* w = mainView_.findChild<QWidget*>(QString::fromUtf8(name))) {
            keep |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        }
    }
    const QRect placed =
        PlaceBeside(main, keep, window_->size() + frame, window_->minimumSizeHint() + frame,
                    screen->availableGeometry());
    window_->resize(placed.size() - frame);
    window_->move(placed.topLeft()); // a window's position is its frame's
}

bool HistoryLauncher::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        open();
    }
    return false; // the chart sees every event as before
}

} // namespace thermavik::widgets
