#pragma once

#include "ui/main_window.h"
#include "widgets/qt_widgets.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

namespace thermavik::widgets {

// The main window on screen. It shows the models and follows their changes in sync(); user
// input goes back to the models (clicks, picks), and the models' timers run on QTimers.
class MainView : public QWidget {
public:
    explicit MainView(ui::MainWindow& window);
    ~MainView() override;

    // Brings every widget in line with its model; cheap when nothing changed. With a frame
    // interval the widgets follow at most once an interval, the timers at once.
    void sync();
    void setFrameInterval(int ms);
    // Every widget in line with its model now.
    void syncNow();

private:
    struct Binding {
        ui::Control* control;
        QWidget* widget;
        unsigned revision;
        QTimer* timer;
        bool timerEnabled;
        int timerInterval;
        bool pending; // changed since the widget last followed it
    };
    QWidget* create(ui::Control& c, QWidget* parent);
    void apply(Binding& b);
    bool changesScreen(Binding& b);

    std::vector<Binding> bindings_;
    std::vector<std::size_t> timers_; // the bindings of timers, by their place in bindings_
    std::map<const ui::Control*, QWidget*> widgets_;
    int frameInterval_ = 0;
    QTimer frameTimer_;
    QElapsedTimer lastFrame_;
};

} // namespace thermavik::widgets
