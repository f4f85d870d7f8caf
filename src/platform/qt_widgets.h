#pragma once

// The widgets that show the control models: labels, picture boxes and frames, and the filters
// that keep typed text and the mouse wheel in the port list from counting as a pick.

#include "platform/chart_painter.h"
#include "platform/images.h"
#include "ui/toolkit.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWidget>
#include <string>

namespace thermavik::platform {

// Maps the Chinese face names the window asks for, and Arial, onto fonts Debian ships.
void RegisterFontSubstitutes();

QColor ToQColor(ui::Colour c);
QFont ToQFont(const ui::Font& f);

namespace widgets {

inline int Px(int twips) {
    return twips / ui::kTwipsPerPixel;
}

inline QString Q(const std::string& s) {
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
        return Q(model_.caption()) != text() || coloursDiffer() || model_.visible() == isHidden() ||
               Px(model_.topTwips) != y();
    }
    void apply() {
        // Only what changed is handed to Qt: each change costs a relayout or a repaint.
        if (coloursDiffer()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, ToQColor(model_.backColor()));
            pal.setColor(QPalette::WindowText, ToQColor(model_.foreColor()));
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
    bool coloursDiffer() const {
        return palette().color(QPalette::Window) != ToQColor(model_.backColor()) ||
               palette().color(QPalette::WindowText) != ToQColor(model_.foreColor());
    }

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
        return !damage_.isEmpty() || moved();
    }
    void apply() {
        noteChanges();
        const bool wholly = moved();
        setGeometry(place());
        setVisible(model_.visible());
        if (wholly) {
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
    // Moved, resized, shown or hidden: all of it is painted again.
    bool moved() const { return place() != geometry() || model_.visible() == isHidden(); }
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

// QComboBox takes a wheel notch over the closed list as a pick of the next row: one stray
// scroll of the mouse would save a new port and close a working link. Only a pick from the
// open list or the keys counts, so the wheel does nothing there.
class ClosedListWheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Wheel; }
};

} // namespace widgets
} // namespace thermavik::platform
