#pragma once

// The widgets that show the control models: picture boxes and frames (labels are in
// label_widget.h), and the filters that keep typed text and the mouse wheel in the port list
// from counting as a pick.

#include "core/toolkit.h"
#include "widgets/chart_painter.h"
#include "widgets/images.h"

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

namespace thermavik::widgets {

// Maps the Chinese face names the window asks for, and Arial, onto fonts Debian ships.
void RegisterFontSubstitutes();

// Whether a font here draws the window's Chinese texts in the faces they ask for (after the
// substitutes), rather than as empty boxes.
bool ChineseIsDrawn();

QColor ToQColor(core::Colour c);
QFont ToQFont(const core::Font& f);

namespace widgets {

inline int Px(int twips) {
    return twips / core::kTwipsPerPixel;
}

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// setGeometry, skipped where the widget already stands there: even an unchanged geometry has
// Qt work out again which of the window's widgets are opaque, at its next repaint. A widget
// never placed yet is placed, so that showing it does not size it to its contents.
inline void Place(QWidget& w, const QRect& r) {
    if (!w.testAttribute(Qt::WA_Resized) || !w.testAttribute(Qt::WA_Moved) || w.geometry() != r) {
        w.setGeometry(r);
    }
}

class PictureWidget : public QWidget {
public:
    PictureWidget(core::PictureBox& model, QWidget* parent)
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
    // Whether the drawing, the colour or the place may differ from what was last applied: a
    // few compares for every chunk. What it repaints is worked out once a frame, in apply().
    bool mayHaveChanged() const {
        return model_.drawingVersion() != applied_.version ||
               model_.ops().size() != applied_.count || !(model_.scale() == applied_.scale) ||
               model_.backColor() != applied_.backColor || moved();
    }
    void apply() {
        // Most frames move the curve through a narrow band.
        const QRect damage = painter_.damage(model_);
        const bool wholly = moved() || model_.backColor() != applied_.backColor;
        Place(*this, place());
        setVisible(model_.visible());
        if (wholly) {
            update();
        } else if (!damage.isEmpty()) {
            update(damage);
        }
        applied_ = {model_.drawingVersion(), model_.ops().size(), model_.scale(),
                    model_.backColor()};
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
    core::PictureBox& model_;
    QImage image_;
    ChartPainter painter_;
    struct Applied {
        std::uint64_t version = ~std::uint64_t{0};
        std::size_t count = 0;
        core::ScaleRect scale;
        core::Colour backColor = ~core::Colour{0};
    } applied_;
};

class FrameWidget : public QWidget {
public:
    FrameWidget(core::Frame& model, QWidget* parent) : QWidget(parent), model_(model) {}
    void apply() {
        Place(*this, {Px(model_.left), Px(model_.topTwips), Px(model_.width), Px(model_.height)});
        setVisible(model_.visible());
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setFont(font());
        const QFontMetrics fm(font());
        const int titleY = fm.height() / 2;
        const QRect box(0, titleY, width() - 1, height() - titleY - 1);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(box);
        p.setPen(Qt::white);
        p.drawRect(box.translated(1, 1));
        // A label inside that changes its width has the frame repaint a sliver beside it: the
        // title is laid out only when the repainted area reaches its line.
        if (!e->region().intersects(QRect(0, 0, width(), fm.height()))) {
            return;
        }
        const QString title = Q(model_.caption);
        const int titleWidth = fm.horizontalAdvance(title);
        p.fillRect(QRect(7, 0, titleWidth + 4, fm.height()), ToQColor(model_.backColor()));
        p.setPen(ToQColor(model_.foreColor()));
        p.drawText(QRect(9, 0, titleWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }

private:
    core::Frame& model_;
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
} // namespace thermavik::widgets
