#include "widgets/wall_view.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace thermavik::widgets {

WallView::WallView(const wall::WallModel& model, std::function<history::Millis()> now,
                   QWidget* parent)
    : QWidget(parent), model_(model), now_(std::move(now)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumWidth(kTile.width() + 2 * kGap);
}

int WallView::columns() const {
    return std::max(1, (width() - kGap) / (kTile.width() + kGap));
}

QRect WallView::tileRect(int index) const {
    return RectIn(index, columns());
}

QRect WallView::RectIn(int index, int columns) {
    const int column = index % columns;
    const int row = index / columns;
    return QRect(kGap + column * (kTile.width() + kGap), kGap + row * (kTile.height() + kGap),
                 kTile.width(), kTile.height());
}

int WallView::indexAt(QPoint point) const {
    for (int i = 0; i < int(tiles_.size()); ++i) {
        if (tileRect(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

std::string WallView::paintedAt(QPoint point) const {
    for (int i = 0; i < int(paintedIds_.size()); ++i) {
        if (RectIn(i, paintedColumns_).contains(point)) {
            return paintedIds_[std::size_t(i)];
        }
    }
    return {};
}

// Everything a tile shows, to tell whether it must be drawn again: the age to the second and
// the sparkline by the history's revision.
std::string WallView::LookOf(const wall::Tile& t) {
    return t.board->id + '\n' + t.name + '\n' + WallPainter::TemperatureText(t).toStdString() +
           '\n' + std::string(app::AlarmName(t.alarm)) + std::string(LinkText(t)) +
           (t.age ? WallPainter::AgeText(*t.age).toStdString() : std::string()) +
           (t.stale ? "s" : "") + (t.degrading ? "d" : "") + (t.sensorError ? "e" : "") + '\n' +
           std::to_string(t.board->history.revision());
}

void WallView::fitHeight() {
    const int rows = (int(tiles_.size()) + columns() - 1) / columns();
    const int needed = kGap + rows * (kTile.height() + kGap);
    if (minimumHeight() != needed) {
        setMinimumHeight(needed);
    }
}

void WallView::refresh() {
    const history::Millis now = now_();
    std::vector<wall::Tile> next = model_.tiles(now);
    forgottenSeen_ = model_.forgotten();
    std::vector<std::string> looks;
    looks.reserve(next.size());
    for (const wall::Tile& t : next) {
        looks.push_back(LookOf(t));
    }
    const bool reordered =
        next.size() != tiles_.size() ||
        !std::equal(next.begin(), next.end(), tiles_.begin(),
                    [](const auto& a, const auto& b) { return a.board == b.board; });
    tiles_ = std::move(next);
    paintedAt_ = now;
    repainted_ = 0;
    if (reordered) {
        reordered_ = true;
        fitHeight();
        update();
        repainted_ = int(tiles_.size());
    } else {
        for (std::size_t i = 0; i < looks.size(); ++i) {
            if (looks[i] != looks_[i]) {
                update(tileRect(int(i)));
                ++repainted_;
            }
        }
    }
    looks_ = std::move(looks);
}

void WallView::lookAgainIfForgotten() {
    if (model_.forgotten() != forgottenSeen_) {
        refresh();
    }
}

void WallView::paintEvent(QPaintEvent* e) {
    lookAgainIfForgotten();
    if (reordered_ || paintedColumns_ != columns()) {
        paintedIds_.clear();
        for (const wall::Tile& t : tiles_) {
            paintedIds_.push_back(t.board->id);
        }
        paintedColumns_ = columns();
        reordered_ = false;
    }
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    for (int i = 0; i < int(tiles_.size()); ++i) {
        if (const QRect r = tileRect(i); r.intersects(e->rect())) {
            painter_.paint(p, r, tiles_[std::size_t(i)], paintedAt_);
            if (onPaintTile) {
                onPaintTile(tiles_[std::size_t(i)],
                            WallPainter::TemperatureText(tiles_[std::size_t(i)]));
            }
        }
    }
    if (tiles_.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect().adjusted(kGap, kGap, -kGap, -kGap), Qt::AlignLeft | Qt::AlignTop,
                   model_.boards() == 0
                       ? QCoreApplication::translate("Wall", "No board has published yet.")
                       : QCoreApplication::translate("Wall", "No board matches the filter."));
    }
    if (onPainted) {
        onPainted();
    }
}

void WallView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitHeight();
    update();
}

// The click opens the board the user saw under the pointer, even when a board forgotten since
// has moved the tiles; nothing when that board is gone.
void WallView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !onOpen) {
        return;
    }
    if (const std::string id = paintedAt(e->position().toPoint());
        !id.empty() && model_.board(id) != nullptr) {
        onOpen(id);
    }
}

bool WallView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        lookAgainIfForgotten();
        const auto* help = static_cast<QHelpEvent*>(e);
        const int i = indexAt(help->pos());
        if (i >= 0) {
            QToolTip::showText(help->globalPos(), WallPainter::Details(tiles_[std::size_t(i)]),
                               this, tileRect(i));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

} // namespace thermavik::widgets
