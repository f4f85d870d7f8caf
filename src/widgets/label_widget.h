#pragma once

#include "core/toolkit.h"
#include "widgets/qt_widgets.h"

#include <QLabel>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <optional>
#include <string>
#include <unordered_map>

namespace thermavik::widgets::widgets {

// A label model on screen. The chart's labels and the temperature change many times a
// second among a few captions, so each caption is laid out once: its size and, for a plain
// one-line caption, its glyphs (a QStaticText) are kept and drawn again as they were. What it
// paints is what QLabel paints for the same caption.
//
// A caption drawn from kept glyphs is not handed to QLabel again (its setText asks Qt's
// accessibility cache and lays the label out anew, a few times a frame): QLabel's own text()
// is then that of an earlier caption. shownText() is the caption shown, and what assistive
// tools read as the label's name.
class LabelWidget : public QLabel {
public:
    LabelWidget(core::Label& model, QWidget* parent);

    QString shownText() const;

    // Whether the model now shows anything other than what was last applied.
    bool differs() const;
    void apply();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct Look {
        QSize hint;
        QStaticText glyphs;
        bool plain = false; // one line of plain text, drawn from glyphs
    };
    const Look& lookOfText();
    void showCaption();
    void place(const QRect& r);

    // What the widget was last given, compared with the model rather than asking the widget
    // (a caption would have to be converted first).
    struct Applied {
        std::string caption;
        core::Colour foreColor = 0;
        core::Colour backColor = 0;
        bool visible = false;
        int top = 0;
    };

    core::Label& model_;
    std::optional<Applied> applied_;
    std::unordered_map<std::string, Look> looks_;
    const Look* look_ = nullptr; // of the caption shown
};

} // namespace thermavik::widgets::widgets
