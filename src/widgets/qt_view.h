#pragma once

#include "core/main_window.h"
#include "platform/timers/qt_timer_driver.h"
#include "widgets/qt_widgets.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace thermavik::widgets {

// The main window on screen. It shows the models and follows their changes in sync(); user
// input goes back to the models (clicks, picks), and the models' timers run on a TimerDriver.
class MainView : public QWidget {
public:
    explicit MainView(core::MainWindow& window);
    ~MainView() override;

    // Brings every widget in line with its model; cheap when nothing changed. With a frame
    // interval the widgets follow at most once an interval, the timers at once.
    void sync();
    void setFrameInterval(int ms);
    // Every widget in line with its model now.
    void syncNow();
    // The pending changes now, when their frame is due within `slackMs`.
    void showFrameDueWithin(int slackMs);
    platform::TimerDriver& timers() { return timers_; }
    // After every frame: the widgets have just followed their models.
    std::function<void()> frameShown;
    // What holds the window's own controls, in the layout's size.
    QWidget* content() const { return content_; }

protected:
    // The layout keeps its size: a larger window (maximised) shows it in its centre.
    void resizeEvent(QResizeEvent* e) override;
    // The first show centres the frame where the system knows it by then.
    void showEvent(QShowEvent* e) override;

private:
    struct Binding {
        core::Control* control;
        QWidget* widget;
        unsigned revision;
        bool pending; // changed since the widget last followed it
    };
    QWidget* create(core::Control& c, QWidget* parent);
    void apply(Binding& b);
    bool changesScreen(Binding& b);

    platform::TimerDriver timers_;
    QWidget* content_;              // the window's controls, in the layout's fixed size
    std::vector<Binding> bindings_; // of every control but the timers
    std::map<const core::Control*, QWidget*> widgets_;
    int frameInterval_ = 0;
    QTimer frameTimer_;
    QElapsedTimer lastFrame_;
    bool placed_ = false; // shown once, and placed then
};

} // namespace thermavik::widgets
