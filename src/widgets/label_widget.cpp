#include "widgets/label_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

namespace thermavik::widgets::widgets {

namespace {
// Captions kept per label; a wave of temperatures passes a few hundred of them.
constexpr std::size_t kKeptLooks = 512;

// What qt_format_text lays out as one line, exactly as QStaticText does: no line breaks,
// tabs or other control characters.
bool IsOneLine(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return false;
        }
    }
    return true;
}

// What assistive tools read of a label: the caption it shows, which QLabel's text() may not
// hold (see shownText).
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(LabelWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const LabelWidget*>(widget())->shownText();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* LabelAccessibleFor(const QString&, QObject* object) {
    if (auto* label = dynamic_cast<LabelWidget*>(object)) {
        return new LabelAccessible(label);
    }
    return nullptr;
}
} // namespace

LabelWidget::LabelWidget(core::Label& model, QWidget* parent) : QLabel(parent), model_(model) {
    static const bool accessible = [] {
        QAccessible::installFactory(LabelAccessibleFor);
        return true;
    }();
    (void)accessible;
    setAlignment(model.centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    // The background is filled with the caption's own painter (see paintEvent), not by Qt
    // with a painter of its own before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMargin(0);
    setIndent(0);
    if (model.border) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    }
}

bool LabelWidget::differs() const {
    return !applied_ || model_.caption() != applied_->caption ||
           model_.foreColor() != applied_->foreColor || model_.backColor() != applied_->backColor ||
           model_.visible() != applied_->visible || Px(model_.topTwips) != applied_->top;
}

const LabelWidget::Look& LabelWidget::lookOfText() {
    if (looks_.size() >= kKeptLooks) {
        looks_.clear();
    }
    auto [it, fresh] = looks_.try_emplace(model_.caption());
    Look& look = it->second;
    if (fresh) {
        look.hint = QLabel::sizeHint(); // of the text just set
        // Left-aligned only: a centred line's offset is QLabel's to work out.
        look.plain = !model_.centred && IsOneLine(text());
        if (look.plain) {
            look.glyphs.setText(text());
            look.glyphs.setTextFormat(Qt::PlainText);
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            look.glyphs.setTextOption(option);
            look.glyphs.prepare(QTransform(), font());
        }
    }
    return look;
}

void LabelWidget::apply() {
    // Only what changed is handed to Qt: each change costs a relayout or a repaint.
    if (!applied_ || model_.foreColor() != applied_->foreColor ||
        model_.backColor() != applied_->backColor) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(model_.backColor()));
        pal.setColor(QPalette::WindowText, ToQColor(model_.foreColor()));
        setPalette(pal);
    }
    if (!applied_ || model_.caption() != applied_->caption || look_ == nullptr) {
        showCaption();
    }
    const int top = Px(model_.topTwips);
    if (!model_.autoSize) {
        place({Px(model_.left), top, Px(model_.width), Px(model_.height)});
    } else if (model_.caption().empty()) {
        place({Px(model_.left), top, 0, Px(model_.height)});
    } else {
        const QSize hint = look_->hint;
        int left = Px(model_.left);
        if (model_.centred) { // grows about its centre, so long messages stay on the chart
            left = Px(model_.left + model_.width / 2) - hint.width() / 2;
        }
        place({left, top, hint.width(), hint.height()});
    }
    setVisible(model_.visible());
    Applied& now = applied_ ? *applied_ : applied_.emplace(Applied{});
    now.caption = model_.caption(); // into the storage it had
    now.foreColor = model_.foreColor();
    now.backColor = model_.backColor();
    now.visible = model_.visible();
    now.top = top;
}

void LabelWidget::showCaption() {
    const auto kept = looks_.find(model_.caption());
    if (kept == looks_.end() || !kept->second.plain) {
        setText(Q(model_.caption())); // measured, or drawn by QLabel
        look_ = &lookOfText();
        return;
    }
    look_ = &kept->second;
    update(contentsRect()); // as QLabel's setText: the frame stays as it is
    if (QAccessible::isActive() && accessibleName().isEmpty()) { // as QLabel's setText does
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString LabelWidget::shownText() const {
    return look_ != nullptr && look_->plain ? look_->glyphs.text() : text();
}

void LabelWidget::place(const QRect& r) {
    // The size is fixed, as nothing lays the window out: a new caption then asks the parent for
    // no layout, which would post it an event for every caption.
    if (minimumSize() != r.size() || maximumSize() != r.size()) {
        setFixedSize(r.size());
    }
    Place(*this, r);
}

void LabelWidget::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // As Qt fills a widget's background for it, rectangle by rectangle.
    const QBrush background = palette().brush(backgroundRole());
    for (const QRect& r : e->region()) {
        p.fillRect(r, background);
    }
    if (look_ == nullptr || !look_->plain) {
        p.end();
        QLabel::paintEvent(e);
        return;
    }
    // As QLabel: the frame, then the text at the top left of the contents in the palette's
    // text colour (margin and indent are 0).
    if (!contentsRect().contains(e->rect())) { // a new caption leaves the frame as it was
        drawFrame(&p);
    }
    if (!look_->glyphs.text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawStaticText(contentsRect().topLeft(), look_->glyphs);
    }
}

void LabelWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        model_.click();
    }
}

void LabelWidget::changeEvent(QEvent* e) {
    // Kept sizes and glyphs hold for the font and style they were made with.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        looks_.clear();
        look_ = nullptr;
    }
    QLabel::changeEvent(e);
}

} // namespace thermavik::widgets::widgets
