#include "platform/qt_view.h"

#include "platform/chart_painter.h"
#include "platform/images.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace thermavik::platform {

namespace {

int Px(int twips) {
    return twips / ui::kTwipsPerPixel;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class LabelWidget : public QLabel {
public:
    LabelWidget(ui::Label& model, QWidget* parent) : QLabel(parent), model_(model) {
        setAlignment(model.centred ? Qt::AlignHCenter | Qt::AlignTop
                                   : Qt::AlignLeft | Qt::AlignTop);
        setTextFormat(Qt::PlainText);
        setAutoFillBackground(true);
        setMargin(0);
        setIndent(0);
        if (model.border) {
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            setLineWidth(1);
        }
    }
    // Whether the model now shows anything other than the widget does.
    bool differs() const {
        return Q(model_.caption()) != text() ||
               palette().color(QPalette::Window) != ToQColor(model_.backColor()) ||
               palette().color(QPalette::WindowText) != ToQColor(model_.foreColor()) ||
               model_.visible() == isHidden() || Px(model_.topTwips) != y();
    }
    void apply() {
        // Only what changed is handed to Qt: each change costs a relayout or a repaint.
        const QColor back = ToQColor(model_.backColor());
        const QColor fore = ToQColor(model_.foreColor());
        if (palette().color(QPalette::Window) != back ||
            palette().color(QPalette::WindowText) != fore) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, back);
            pal.setColor(QPalette::WindowText, fore);
            setPalette(pal);
        }
        const QString caption = Q(model_.caption());
        if (caption != text()) {
            setText(caption);
        }
        const int top = Px(model_.topTwips);
        if (!model_.autoSize) {
            setGeometry(Px(model_.left), top, Px(model_.width), Px(model_.height));
        } else if (model_.caption().empty()) {
            setGeometry(Px(model_.left), top, 0, Px(model_.height));
        } else {
            const QSize hint = sizeHint();
            int left = Px(model_.left);
            if (model_.centred) { // grows about its centre, so long messages stay on the chart
                left = Px(model_.left + model_.width / 2) - hint.width() / 2;
            }
            setGeometry(left, top, hint.width(), hint.height());
        }
        setVisible(model_.visible());
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            model_.click();
        }
    }

private:
    ui::Label& model_;
};

class PictureWidget : public QWidget {
public:
    PictureWidget(ui::PictureBox& model, QWidget* parent)
        : QWidget(parent), model_(model), image_(DrawImage(model.picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QRect place() const {
        QSize size(Px(model_.width), Px(model_.height));
        if (model_.autoSize && !image_.isNull()) {
            size = image_.size();
        }
        return {Px(model_.left), Px(model_.topTwips), size.width(), size.height()};
    }
    // Collects what the model's changes would repaint; true when that is anything.
    bool noteChanges() {
        damage_ |= painter_.damage(model_); // most frames move the curve through a narrow band
        return !damage_.isEmpty() || place() != geometry() || model_.visible() == isHidden();
    }
    void apply() {
        noteChanges();
        const bool moved = place() != geometry() || model_.visible() == isHidden();
        setGeometry(place());
        setVisible(model_.visible());
        if (moved) {
            update();
        } else if (!damage_.isEmpty()) {
            update(damage_);
        }
        damage_ = QRect();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_.paint(p, model_, image_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            model_.click();
        }
    }

private:
    ui::PictureBox& model_;
    QImage image_;
    ChartPainter painter_;
    QRect damage_;
};

class FrameWidget : public QWidget {
public:
    FrameWidget(ui::Frame& model, QWidget* parent) : QWidget(parent), model_(model) {}
    void apply() {
        setGeometry(Px(model_.left), Px(model_.topTwips), Px(model_.width), Px(model_.height));
        setVisible(model_.visible());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        const QFontMetrics fm(font());
        const int titleY = fm.height() / 2;
        const QRect box(0, titleY, width() - 1, height() - titleY - 1);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(box);
        p.setPen(Qt::white);
        p.drawRect(box.translated(1, 1));
        const QString title = Q(model_.caption);
        const int titleWidth = fm.horizontalAdvance(title);
        p.fillRect(QRect(7, 0, titleWidth + 4, fm.height()), ToQColor(model_.backColor()));
        p.setPen(ToQColor(model_.foreColor()));
        p.drawText(QRect(9, 0, titleWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }

private:
    ui::Frame& model_;
};

// QComboBox reports "activated" also when its edit field loses focus or takes Return with a
// text that names a row. Only a pick from the list counts, so those two reach the edit field
// with the combo's signals blocked.
class TypedTextFilter : public QObject {
public:
    explicit TypedTextFilter(QComboBox* combo) : QObject(combo), combo_(combo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool enter =
            e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
                                              static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        if (e->type() != QEvent::FocusOut && !enter) {
            return false;
        }
        const QSignalBlocker blocker(combo_);
        watched->removeEventFilter(this);
        watched->event(e);
        watched->installEventFilter(this);
        return true;
    }

private:
    QComboBox* combo_;
};

} // namespace

void RegisterFontSubstitutes() {
    const QStringList song = {"AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC",
                              "WenQuanYi Zen Hei"};
    const QStringList kai = {"AR PL UKai CN", "AR PL KaitiM GB", "Noto Serif CJK SC",
                             "WenQuanYi Zen Hei"};
    QFont::insertSubstitutions("宋体", song);
    QFont::insertSubstitutions("新宋体", song);
    QFont::insertSubstitutions("楷体_GB2312", kai);
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
}

QColor ToQColor(ui::Colour c) {
    switch (c) {
    case ui::colours::kButtonFace:
        return {240, 240, 240};
    case ui::colours::kButtonText:
    case ui::colours::kWindowText:
        return {0, 0, 0};
    case ui::colours::kWindowBackground:
        return {255, 255, 255};
    default:
        return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    }
}

QFont ToQFont(const ui::Font& f) {
    QFont font(Q(f.face.empty() ? std::string("宋体") : f.face));
    // Points at 96 dots per inch, whatever the screen reports, so the layout keeps its size.
    font.setPixelSize(int(std::lround(f.points * 96.0 / 72.0)));
    font.setBold(f.bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

MainView::MainView(ui::MainWindow& window) : window_(window) {
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { syncNow(); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Q(window.caption));
    setWindowIcon(QIcon(QPixmap::fromImage(DrawImage("icon"))));
    setFont(ToQFont({}));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ui::colours::kButtonFace));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(Px(ui::kClientWidthTwips), Px(ui::kClientHeightTwips));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    for (ui::Control* c : window.controls()) {
        QWidget* parent = this;
        if (c->container() != nullptr) {
            parent = widgets_.at(c->container());
        }
        Binding b{c, create(*c, parent), 0, nullptr, false, 0, false};
        if (c->kind() == ui::ControlKind::Timer) {
            auto* model = static_cast<ui::Timer*>(c);
            b.timer = new QTimer(this);
            QObject::connect(b.timer, &QTimer::timeout, this, [model] { model->tick(); });
        }
        widgets_[c] = b.widget;
        bindings_.push_back(b);
        apply(bindings_.back());
    }
    // Earlier controls are drawn over later ones in the same container.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (it->widget != nullptr) {
            it->widget->raise();
        }
    }
}

MainView::~MainView() = default;

QWidget* MainView::create(ui::Control& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind()) {
    case ui::ControlKind::Label:
        w = new LabelWidget(static_cast<ui::Label&>(c), parent);
        break;
    case ui::ControlKind::PictureBox:
        w = new PictureWidget(static_cast<ui::PictureBox&>(c), parent);
        break;
    case ui::ControlKind::Frame:
        w = new FrameWidget(static_cast<ui::Frame&>(c), parent);
        break;
    case ui::ControlKind::ComboBox: {
        auto& model = static_cast<ui::ComboBox&>(c);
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
        w = combo;
        break;
    }
    case ui::ControlKind::CommandButton: {
        auto& model = static_cast<ui::CommandButton&>(c);
        auto* button = new QPushButton(Q(model.caption), parent);
        button->setFocusPolicy(Qt::TabFocus);
        QObject::connect(button, &QPushButton::clicked, button, [&model] { model.click(); });
        w = button;
        break;
    }
    case ui::ControlKind::Timer:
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
    ui::Control& c = *b.control;
    b.revision = c.revision();
    switch (c.kind()) {
    case ui::ControlKind::Label:
        static_cast<LabelWidget*>(b.widget)->apply();
        break;
    case ui::ControlKind::PictureBox:
        static_cast<PictureWidget*>(b.widget)->apply();
        break;
    case ui::ControlKind::Frame:
        static_cast<FrameWidget*>(b.widget)->apply();
        break;
    case ui::ControlKind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        combo->setGeometry(Px(c.left), Px(c.topTwips), Px(c.width), Px(c.height));
        combo->setEditText(Q(static_cast<ui::ComboBox&>(c).text()));
        combo->setVisible(c.visible());
        break;
    }
    case ui::ControlKind::CommandButton:
        b.widget->setGeometry(Px(c.left), Px(c.topTwips), Px(c.width), Px(c.height));
        b.widget->setVisible(c.visible());
        break;
    case ui::ControlKind::Timer: {
        auto& t = static_cast<ui::Timer&>(c);
        if (t.enabled() != b.timerEnabled || t.interval() != b.timerInterval) {
            b.timerEnabled = t.enabled();
            b.timerInterval = t.interval();
            if (t.enabled() && t.interval() > 0) {
                b.timer->start(t.interval());
            } else {
                b.timer->stop();
            }
        }
        break;
    }
    }
}

void MainView::setFrameInterval(int ms) {
    frameInterval_ = ms;
}

void MainView::sync() {
    bool visibleChange = false;
    for (Binding& b : bindings_) {
        if (b.control->revision() == b.revision) {
            continue;
        }
        // Timers follow their models at once: a flush armed by a chunk must tick 1 ms later.
        if (b.timer != nullptr || frameInterval_ <= 0) {
            apply(b);
            continue;
        }
        b.revision = b.control->revision();
        b.pending = true;
        visibleChange = visibleChange || changesScreen(b);
    }
    // The models change with every chunk; the screen shows the latest of them at most once a
    // frame interval, and not at all while it would look the same.
    if (visibleChange && !frameTimer_.isActive()) {
        const qint64 sinceLast = lastFrame_.isValid() ? lastFrame_.elapsed() : frameInterval_;
        frameTimer_.start(int(std::max<qint64>(0, frameInterval_ - sinceLast)));
    }
}

bool MainView::changesScreen(Binding& b) {
    switch (b.control->kind()) {
    case ui::ControlKind::Label:
        return static_cast<LabelWidget*>(b.widget)->differs();
    case ui::ControlKind::PictureBox:
        return static_cast<PictureWidget*>(b.widget)->noteChanges();
    default:
        return true;
    }
}

void MainView::syncNow() {
    lastFrame_.start();
    for (Binding& b : bindings_) {
        if (b.pending || b.control->revision() != b.revision) {
            b.pending = false;
            apply(b);
        }
    }
}

} // namespace thermavik::platform
