#include "platform/qt_view.h"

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
    void apply() {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(model_.backColor()));
        pal.setColor(QPalette::WindowText, ToQColor(model_.foreColor()));
        setPalette(pal);
        setText(Q(model_.caption()));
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
    void apply() {
        QSize size(Px(model_.width), Px(model_.height));
        if (model_.autoSize && !image_.isNull()) {
            size = image_.size();
        }
        setGeometry(Px(model_.left), Px(model_.topTwips), size.width(), size.height());
        setVisible(model_.visible());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        PaintPictureBox(p, model_, image_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            model_.click();
        }
    }

private:
    ui::PictureBox& model_;
    QImage image_;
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

void PaintPictureBox(QPainter& p, const ui::PictureBox& box, const QImage& picture) {
    const int w = Px(box.width);
    const int h = Px(box.height);
    p.fillRect(0, 0, w, h, ToQColor(box.backColor()));
    const int inset = box.border ? 1 : 0;
    if (!picture.isNull()) {
        p.drawImage(inset, inset, picture);
    }
    if (!box.ops().empty()) {
        const ui::ScaleRect s = box.scale();
        const double sx = (box.innerWidthPixels() - 1) / double(s.x2 - s.x1);
        const double sy = (box.innerHeightPixels() - 1) / double(s.y2 - s.y1);
        auto map = [&](float x, float y) {
            return QPoint(inset + int(std::lround((x - s.x1) * sx)),
                          inset + int(std::lround((y - s.y1) * sy)));
        };
        p.save();
        p.setClipRect(inset, inset, box.innerWidthPixels(), box.innerHeightPixels());
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::SolidLine);
        pen.setWidth(0);
        QPoint at(inset, inset);
        ui::Colour current = 0xFFFFFFFF;
        for (const ui::DrawOp& op : box.ops()) {
            if (op.colour != current) {
                current = op.colour;
                pen.setColor(ToQColor(op.colour));
                p.setPen(pen);
            }
            const QPoint to = map(op.x, op.y);
            if (op.kind == ui::DrawOp::Kind::PSet) {
                p.drawPoint(to);
            } else {
                p.drawLine(at, to);
            }
            at = to;
        }
        p.restore();
    }
    if (box.border) {
        p.setPen(QColor(100, 100, 100));
        p.drawRect(0, 0, w - 1, h - 1);
    }
}

MainView::MainView(ui::MainWindow& window) : window_(window) {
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
        Binding b{c, create(*c, parent), 0, nullptr, false, 0};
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

void MainView::sync() {
    for (Binding& b : bindings_) {
        if (b.control->revision() != b.revision) {
            apply(b);
        }
    }
}

} // namespace thermavik::platform
