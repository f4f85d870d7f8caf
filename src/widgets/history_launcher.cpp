#include "widgets/history_launcher.h"

#include <QEvent>
#include <QMouseEvent>
#include <QShortcut>

namespace thermavik::widgets {

HistoryLauncher::HistoryLauncher(QWidget& mainView, const history::History& history,
                                 std::function<history::Limits()> limits)
    : QObject(&mainView), history_(history), limits_(std::move(limits)) {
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
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool HistoryLauncher::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        open();
    }
    return false; // the chart sees every event as before
}

} // namespace thermavik::widgets
