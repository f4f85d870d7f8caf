#pragma once

#include "ui/main_window.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <map>
#include <vector>

class QTimer;

namespace thermavik::platform {

// Maps the Chinese face names the window asks for, and Arial, onto fonts Debian ships.
void RegisterFontSubstitutes();

QColor ToQColor(ui::Colour c);
QFont ToQFont(const ui::Font& f);

// Paints a picture box model: background, border, picture and the drawing since its last Cls,
// mapped through the box's scale. Kept apart from the widget so it can be measured alone.
void PaintPictureBox(QPainter& p, const ui::PictureBox& box, const QImage& picture);

// The main window on screen. It shows the models and follows their changes in sync(); user
// input goes back to the models (clicks, picks), and the models' timers run on QTimers.
class MainView : public QWidget {
public:
    explicit MainView(ui::MainWindow& window);
    ~MainView() override;

    // Brings every widget in line with its model; cheap when nothing changed.
    void sync();

private:
    struct Binding {
        ui::Control* control;
        QWidget* widget;
        unsigned revision;
        QTimer* timer;
        bool timerEnabled;
        int timerInterval;
    };
    QWidget* create(ui::Control& c, QWidget* parent);
    void apply(Binding& b);

    ui::MainWindow& window_;
    std::vector<Binding> bindings_;
    std::map<const ui::Control*, QWidget*> widgets_;
};

} // namespace thermavik::platform
