#include "widgets/history_window.h"

#include "core/diagnostics.h"
#include "history/bucket_csv.h"
#include "widgets/images.h"
#include "widgets/save_dialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace thermavik::widgets {

namespace {

using history::kSecond;
using history::Millis;

constexpr Millis kShortestSpan = 5 * kSecond;
constexpr Millis kLiveSpan = 600 * kSecond; // a live window starts on the last ten minutes
constexpr double kWheelZoom = 0.8;          // the span after one notch forward
constexpr int kRefreshMs = 500;
constexpr int kKeyPan = 60; // pixels an arrow key moves

// Why a column without a reading has none, where the link was not ok.
QString NoDataText(ui::LinkState link) {
    switch (link) {
    case ui::LinkState::Closed:
        return QCoreApplication::translate("HistoryWindow", "no data (adapter pulled)");
    case ui::LinkState::Timeout:
        return QCoreApplication::translate("HistoryWindow", "no data (silent)");
    default:
        return QCoreApplication::translate("HistoryWindow", "no data (link fault)");
    }
}

} // namespace

HistoryChart::HistoryChart(const history::History& history,
                           std::function<history::DrawnLimits()> limits, QWidget* parent)
    : QWidget(parent), history_(history), limits_(std::move(limits)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(320, 200);
    setFocusPolicy(Qt::StrongFocus);
}

void HistoryChart::setRange(HistoryRange range) {
    const Millis longest = std::max<Millis>(2 * (history_.last() - history_.first()), 60 * kSecond);
    const Millis span = std::clamp<Millis>(range.span(), kShortestSpan, longest);
    if (span != range.span()) {
        const Millis middle = range.from + range.span() / 2;
        range = {middle - span / 2, middle - span / 2 + span};
    }
    range_ = range;
    update();
}

void HistoryChart::setFollowing(bool on) {
    if (on == following_) {
        return;
    }
    following_ = on;
    if (on) {
        followNewest();
    }
    if (onFollowing) {
        onFollowing(on);
    }
}

void HistoryChart::showAll() {
    if (history_.empty()) {
        return;
    }
    setRange({history_.first(), std::max(history_.last(), history_.first() + kShortestSpan)});
}

void HistoryChart::zoom(double factor, int x) {
    const QRect plot = HistoryPainter::PlotArea(rect());
    // While following, the newest second stays where it is, at the right edge.
    const Millis anchor = following_ ? range_.to : timeAt(std::clamp(x, plot.left(), plot.right()));
    const double before = double(anchor - range_.from) / double(range_.span());
    const Millis span = std::max<Millis>(Millis(std::llround(range_.span() * factor)), 1);
    const Millis from = anchor - Millis(std::llround(before * span));
    setRange({from, from + span});
}

void HistoryChart::pan(int pixels) {
    const QRect plot = HistoryPainter::PlotArea(rect());
    const Millis shift = Millis(double(pixels) * range_.span() / std::max(plot.width(), 1));
    setFollowing(false);
    setRange({range_.from - shift, range_.to - shift});
}

void HistoryChart::refresh() {
    if (history_.revision() == seenRevision_) {
        return;
    }
    seenRevision_ = history_.revision();
    if (following_) {
        followNewest();
    }
    update();
}

void HistoryChart::followNewest() {
    if (!history_.empty()) {
        const Millis newest = history_.last();
        range_ = {newest - range_.span(), newest};
        update();
    }
}

Millis HistoryChart::timeAt(int x) const {
    const QRect plot = HistoryPainter::PlotArea(rect());
    return range_.from +
           Millis(double(x - plot.left()) * range_.span() / std::max(plot.width(), 1));
}

QImage HistoryChart::image() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(font());
    painter_.paint(p, image.rect(), history_, range_, limits_());
    return image;
}

QString HistoryChart::readout(int x) const {
    const QRect plot = HistoryPainter::PlotArea(rect());
    const auto& columns = painter_.columns();
    const int i = x - plot.left();
    if (i < 0 || i >= int(columns.size())) {
        return {};
    }
    const QString when = QDateTime::fromMSecsSinceEpoch(timeAt(x)).toString("yyyy-MM-dd HH:mm:ss");
    const history::Column& c = columns[std::size_t(i)];
    if (!c.reading && c.linkFault) {
        return when + QStringLiteral("   ") + NoDataText(c.link);
    }
    QString text =
        c.reading
            ? QCoreApplication::translate("HistoryWindow", "%1   min %2   mean %3   max %4 °C")
                  .arg(when)
                  .arg(double(c.min), 0, 'f', 2)
                  .arg(double(c.mean), 0, 'f', 2)
                  .arg(double(c.max), 0, 'f', 2)
            : QCoreApplication::translate("HistoryWindow", "%1   no reading").arg(when);
    if (c.alarm) {
        text += QCoreApplication::translate("HistoryWindow", "   alarm");
    }
    if (c.linkFault) {
        text += QCoreApplication::translate("HistoryWindow", "   link fault");
    }
    return text;
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, rect(), history_, range_, limits_());
}

void HistoryChart::wheelEvent(QWheelEvent* e) {
    const double notches = e->angleDelta().y() / 120.0;
    if (notches != 0) {
        zoom(std::pow(kWheelZoom, notches), int(e->position().x()));
    }
    e->accept();
}

void HistoryChart::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        dragFrom_ = e->pos();
        dragRange_ = range_;
    }
}

void HistoryChart::mouseMoveEvent(QMouseEvent* e) {
    if (dragFrom_ && (e->buttons() & Qt::LeftButton) && e->pos().x() != dragFrom_->x()) {
        const QRect plot = HistoryPainter::PlotArea(rect());
        const Millis shift = Millis(double(e->pos().x() - dragFrom_->x()) * dragRange_.span() /
                                    std::max(plot.width(), 1));
        setFollowing(false);
        setRange({dragRange_.from - shift, dragRange_.to - shift});
    }
    if (onPointer) {
        onPointer(readout(e->pos().x()));
    }
}

void HistoryChart::mouseReleaseEvent(QMouseEvent*) {
    dragFrom_.reset();
}

void HistoryChart::leaveEvent(QEvent*) {
    if (onPointer) {
        onPointer({});
    }
}

HistoryWindow::HistoryWindow(const history::History& history,
                             std::function<history::DrawnLimits()> limits, bool live,
                             const QString& title)
    : history_(history) {
    setWindowTitle(title.isEmpty()
                       ? QCoreApplication::translate("HistoryWindow", "Temperature history")
                       : title);
    resize(960, 540);
    chart_ = new HistoryChart(history, std::move(limits), this);
    readout_ = new QLabel(this);
    readout_->setObjectName("readout");
    follow_ = new QPushButton(QCoreApplication::translate("HistoryWindow", "&Follow"), this);
    follow_->setObjectName("follow");
    follow_->setCheckable(true);
    follow_->setToolTip(QCoreApplication::translate(
        "HistoryWindow", "Keep the newest reading at the right edge (F)"));
    auto* all = new QPushButton(QCoreApplication::translate("HistoryWindow", "&All"), this);
    all->setObjectName("all");
    all->setToolTip(QCoreApplication::translate("HistoryWindow", "Show everything kept (Home)"));
    auto* png = new QPushButton(QCoreApplication::translate("HistoryWindow", "Save &PNG..."), this);
    png->setToolTip(
        QCoreApplication::translate("HistoryWindow", "Save the chart as shown (Ctrl+S)"));
    auto* csv = new QPushButton(QCoreApplication::translate("HistoryWindow", "Save &CSV..."), this);
    csv->setToolTip(QCoreApplication::translate(
        "HistoryWindow", "Save the seconds shown: time, min, mean, max, alarm, link (Ctrl+E)"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {follow_, all, png, csv}) {
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    buttons->addWidget(readout_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(chart_, 1);

    connect(follow_, &QPushButton::toggled, this, [this](bool on) { chart_->setFollowing(on); });
    chart_->onFollowing = [this](bool on) { follow_->setChecked(on); };
    chart_->onPointer = [this](const QString& text) { readout_->setText(text); };
    connect(all, &QPushButton::clicked, chart_, &HistoryChart::showAll);
    connect(png, &QPushButton::clicked, this, [this] {
        saveWith(QCoreApplication::translate("HistoryWindow", "PNG images (*.png)"),
                 &HistoryWindow::savePng);
    });
    connect(csv, &QPushButton::clicked, this, [this] {
        saveWith(QCoreApplication::translate("HistoryWindow", "CSV files (*.csv)"),
                 &HistoryWindow::saveCsv);
    });
    addShortcuts();

    if (live) {
        const Millis newest =
            history.empty() ? QDateTime::currentMSecsSinceEpoch() : history.last();
        chart_->setRange({newest - kLiveSpan, newest});
        chart_->setFollowing(true);
        connect(&refresh_, &QTimer::timeout, chart_, &HistoryChart::refresh);
        refresh_.start(kRefreshMs);
    } else {
        chart_->showAll();
    }
}

void HistoryWindow::addShortcuts() {
    const auto key = [this](QKeySequence sequence, std::function<void()> action) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    key(Qt::Key_Home, [this] { chart_->showAll(); });
    key(Qt::Key_F, [this] { chart_->setFollowing(!chart_->following()); });
    key(Qt::Key_Plus, [this] { chart_->zoom(kWheelZoom, chart_->width() / 2); });
    key(Qt::Key_Minus, [this] { chart_->zoom(1 / kWheelZoom, chart_->width() / 2); });
    key(Qt::Key_Left, [this] { chart_->pan(kKeyPan); });
    key(Qt::Key_Right, [this] { chart_->pan(-kKeyPan); });
    key(QKeySequence::Save, [this] {
        saveWith(QCoreApplication::translate("HistoryWindow", "PNG images (*.png)"),
                 &HistoryWindow::savePng);
    });
    key(Qt::CTRL | Qt::Key_E, [this] {
        saveWith(QCoreApplication::translate("HistoryWindow", "CSV files (*.csv)"),
                 &HistoryWindow::saveCsv);
    });
}

void HistoryWindow::saveWith(const QString& filter,
                             std::string (HistoryWindow::*save)(const QString&)) {
    const QString extension = save == &HistoryWindow::savePng ? "png" : "csv";
    // Named for the day of the newest second shown.
    const QDate day = QDateTime::fromMSecsSinceEpoch(chart_->range().to).date();
    const QString path =
        AskSavePath(this, QCoreApplication::translate("HistoryWindow", "Save"), filter, extension,
                    SaveStartFolder(extension), SuggestedFileName(day, extension));
    if (path.isEmpty()) {
        return;
    }
    const std::string error = (this->*save)(path);
    if (!error.empty()) {
        core::Report(error);
    }
    readout_->setText(error.empty()
                          ? QCoreApplication::translate("HistoryWindow", "Saved %1").arg(path)
                          : QString::fromStdString(error));
}

// Both as every file of the program is written: a link another user made in a shared folder
// is never followed, and a file that could not be written whole is not left behind.
std::string HistoryWindow::savePng(const QString& path) {
    return SaveChosenPng(chart_->image(), path);
}

std::string HistoryWindow::saveCsv(const QString& path) {
    const HistoryRange range = chart_->range();
    return WriteChosenFile(path, history::BucketsCsv(history_, range.from, range.to));
}

} // namespace thermavik::widgets
