#include "widgets/wall_window.h"

#include "core/diagnostics.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace thermavik::widgets {

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("Wall", text);
}
constexpr QSize kStartSize{4 * WallView::kTile.width() + 5 * WallView::kGap + 24, 560};
// How often an open window's record is looked at for the rows appended, as the record viewer
// does.
constexpr int kFollowRecordMs = 500;
} // namespace

WallWindow::WallWindow(wall::WallModel& model, std::function<history::Millis()> now,
                       std::function<history::DrawnLimits()> limits, const QString& source)
    : model_(model), limits_(std::move(limits)), source_(source), filter_(new QLineEdit),
      scroll_(new QScrollArea), view_(new WallView(model, std::move(now))), status_(new QLabel) {
    setWindowTitle(Tr("Thermavik wall"));
    filter_->setPlaceholderText(Tr("Filter by name or ID"));
    filter_->setClearButtonEnabled(true);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->addWidget(filter_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(status_);
    setSourceState(Tr("connecting"));
    QObject::connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setFilter(text.toStdString());
        refresh();
    });
    view_->onOpen = [this](const std::string& id) { openHistory(id); };
    // A board whose history window is open stays; the window of one forgotten goes with it.
    model_.isShown = [this](const std::string& id) {
        const auto found = histories_.find(id);
        return found != histories_.end() && found->second.window->isVisible();
    };
    model_.onForget = [this](const std::string& id) { histories_.erase(id); };
    QObject::connect(&frame_, &QTimer::timeout, this, [this] { refresh(); });
    frame_.start(kFrameMs);
    QObject::connect(&records_, &QTimer::timeout, this, [this] {
        for (auto& [id, opened] : histories_) {
            if (opened.record && opened.window->isVisible()) {
                opened.record->poll();
            }
        }
    });
    records_.start(kFollowRecordMs);
    resize(kStartSize);
    refresh();
}

WallWindow::~WallWindow() {
    model_.isShown = nullptr;
    model_.onForget = nullptr;
}

void WallWindow::setSourceState(const QString& text) {
    state_ = text;
    shownBoards_ = model_.boards();
    status_->setText(
        source_ + QStringLiteral(" · ") + text + QStringLiteral(" · ") +
        QCoreApplication::translate("Wall", "%n board(s)", nullptr, int(shownBoards_)));
}

void WallWindow::refresh() {
    view_->refresh();
    if (model_.boards() != shownBoards_) {
        setSourceState(state_);
    }
    if (onRefresh) {
        onRefresh();
    }
}

void WallWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F11) {
        toggleFullScreen();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WallWindow::toggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void WallWindow::openHistory(const std::string& id) {
    const wall::Board* board = model_.board(id);
    if (board == nullptr) {
        return;
    }
    Opened& opened = histories_[id];
    if (!opened.window) {
        opened.record = recordFor(id);
        const history::History* own = opened.record ? &opened.record->history()
                                      : historyOf   ? historyOf(id)
                                                    : nullptr;
        QString title = QString::fromStdString(model_.nameOf(*board));
        if (opened.record) {
            title += QStringLiteral(" · ") + QString::fromStdString(recordOf(id));
        }
        opened.window =
            std::make_unique<HistoryWindow>(own ? *own : board->history, limits_, true, title);
    }
    opened.window->show();
    opened.window->raise();
    opened.window->activateWindow();
}

std::unique_ptr<WallRecord> WallWindow::recordFor(const std::string& id) {
    const std::string path = recordOf ? recordOf(id) : std::string();
    if (path.empty()) {
        return nullptr;
    }
    auto record = std::make_unique<WallRecord>(path);
    if (!record->error().empty()) {
        core::Report("--record " + path + ": cannot be read: " + record->error() +
                     "; the history window of " + id + " shows what the wall gathered");
        return nullptr;
    }
    return record;
}

} // namespace thermavik::widgets
