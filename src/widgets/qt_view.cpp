#include "widgets/qt_view.h"

#include "widgets/images.h"
#include "widgets/label_widget.h"
#include "widgets/qt_widgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace thermavik::widgets {

using widgets::ClosedListWheelFilter;
using widgets::FrameWidget;
using widgets::LabelWidget;
using widgets::PictureWidget;
using widgets::Place;
using widgets::Px;
using widgets::Q;
using widgets::TypedTextFilter;

MainView::MainView(core::MainWindow& window) : timers_(window), content_(new QWidget(this)) {
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { syncNow(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Q(window.caption));
    setWindowIcon(WindowIcon());
    setFont(ToQFont({}));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(core::colours::kButtonFace));
    setPalette(pal);
    setAutoFillBackground(true);
    const QSize layout(Px(core::kClientWidthTwips), Px(core::kClientHeightTwips));
    content_->setObjectName("content");
    content_->setFixedSize(layout);
    resize(layout);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    for (core::Control* c : window.controls()) {
        if (c->kind() == core::ControlKind::Timer) {
            continue;
        }
        QWidget* parent = content_;
        if (c->container() != nullptr) {
            parent = widgets_.at(c->container());
        }
        Binding b{c, create(*c, parent), 0, false};
        widgets_[c] = b.widget;
        bindings_.push_back(b);
        apply(bindings_.back());
    }
    // Earlier controls are drawn over later ones in the same container.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        it->widget->raise();
    }
}

MainView::~MainView() = default;

QWidget* MainView::create(core::Control& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind()) {
    case core::ControlKind::Label:
        w = new LabelWidget(static_cast<core::Label&>(c), parent);
        break;
    case core::ControlKind::PictureBox:
        w = new PictureWidget(static_cast<core::PictureBox&>(c), parent);
        break;
    case core::ControlKind::Frame:
        w = new FrameWidget(static_cast<core::Frame&>(c), parent);
        break;
    case core::ControlKind::ComboBox: {
        auto& model = static_cast<core::ComboBox&>(c);
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& item : model.items) {
            combo->addItem(Q(item));
        }
        QObject::connect(combo, &QComboBox::activated, combo,
                         [&model](int index) { model.userPicks(index); });
        // The combo hands its own focus and key events to the edit field directly.
        auto* filter = new TypedTextFilter(combo);
        combo->installEventFilter(filter);
        combo->lineEdit()->installEventFilter(filter);
        combo->installEventFilter(new ClosedListWheelFilter(combo));
        w = combo;
        break;
    }
    case core::ControlKind::CommandButton: {
        auto& model = static_cast<core::CommandButton&>(c);
        auto* button = new QPushButton(Q(model.caption), parent);
        button->setFocusPolicy(Qt::TabFocus);
        QObject::connect(button, &QPushButton::clicked, button, [&model] { model.click(); });
        w = button;
        break;
    }
    case core::ControlKind::Timer:
        return nullptr;
    }
    w->setObjectName(Q(c.name()));
    w->setFont(ToQFont(c.font));
    if (c.handCursor) {
        w->setCursor(Qt::PointingHandCursor);
    }
    return w;
}

void MainView::apply(Binding& b) {
    core::Control& c = *b.control;
    b.revision = c.revision();
    switch (c.kind()) {
    case core::ControlKind::Label:
        static_cast<LabelWidget*>(b.widget)->apply();
        break;
    case core::ControlKind::PictureBox:
        static_cast<PictureWidget*>(b.widget)->apply();
        break;
    case core::ControlKind::Frame:
        static_cast<FrameWidget*>(b.widget)->apply();
        break;
    case core::ControlKind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        Place(*combo, {Px(c.left), Px(c.topTwips), Px(c.width), Px(c.height)});
        const QString text = Q(static_cast<core::ComboBox&>(c).text());
        // The row the keys move from and the open list starts on is the port shown, so Down
        // from "COM3" picks "COM4". A text that names no row leaves no row current.
        if (const int row = combo->findText(text); row != combo->currentIndex()) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(row);
        }
        combo->setEditText(text);
        combo->setVisible(c.visible());
        break;
    }
    case core::ControlKind::CommandButton:
        Place(*b.widget, {Px(c.left), Px(c.topTwips), Px(c.width), Px(c.height)});
        b.widget->setVisible(c.visible());
        break;
    case core::ControlKind::Timer: // runs on timers_
        break;
    }
}

// The window opens in the middle of the screen, its frame (title bar and borders) included.
// The constructor centres the client area, all that is known before the window shows; where
// the system has drawn the frame by the first show (Windows), the frame is centred instead.
// Elsewhere (no window manager, or one that frames the window later) it stays as it is.
void MainView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize frame = frameGeometry().size();
    if (std::exchange(placed_, true) || screen == nullptr || frame == size()) {
        return;
    }
    move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void MainView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const QSize spare = size() - content_->size();
    content_->move(std::max(0, spare.width() / 2), std::max(0, spare.height() / 2));
}

void MainView::setFrameInterval(int ms) {
    frameInterval_ = ms;
}

void MainView::sync() {
    // Timers follow their models at once: a flush armed by a chunk must tick 1 ms later.
    timers_.sync();
    if (frameInterval_ > 0 && frameTimer_.isActive()) {
        return; // the next frame applies whatever else changed meanwhile
    }
    bool visibleChange = false;
    for (Binding& b : bindings_) {
        if (b.control->revision() == b.revision) {
            continue;
        }
        if (frameInterval_ <= 0) {
            apply(b);
            continue;
        }
        b.revision = b.control->revision();
        b.pending = true;
        visibleChange = visibleChange || changesScreen(b);
    }
    // The models change with every chunk; the screen shows the latest of them at most once a
    // frame interval, and not at all while it would look the same. A change after a quiet
    // spell is shown at once; while changes keep coming, a frame interval after the first one
    // since the last frame, which gathers the chunks of a whole interval into each frame.
    if (visibleChange && !frameTimer_.isActive()) {
        const bool quiet = !lastFrame_.isValid() || lastFrame_.elapsed() >= frameInterval_;
        frameTimer_.start(quiet ? 0 : frameInterval_);
    }
}

bool MainView::changesScreen(Binding& b) {
    switch (b.control->kind()) {
    case core::ControlKind::Label:
        return static_cast<LabelWidget*>(b.widget)->differs();
    case core::ControlKind::PictureBox:
        return static_cast<PictureWidget*>(b.widget)->mayHaveChanged();
    default:
        return true;
    }
}

void MainView::showFrameDueWithin(int slackMs) {
    if (frameTimer_.isActive() &&
        (!lastFrame_.isValid() || lastFrame_.elapsed() >= frameInterval_ - slackMs)) {
        frameTimer_.stop();
        syncNow();
    }
}

void MainView::syncNow() {
    lastFrame_.start();
    timers_.sync();
    for (Binding& b : bindings_) {
        if (b.pending || b.control->revision() != b.revision) {
            b.pending = false;
            apply(b);
        }
    }
    if (frameShown) {
        frameShown();
    }
}

} // namespace thermavik::widgets
