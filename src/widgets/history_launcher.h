#pragma once

#include "history/history.h"
#include "history/history_collector.h"
#include "widgets/history_window.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

namespace thermavik::widgets {

// Opens the history window of a running monitor from its main window, by gestures that window
// does not use: a double-click on the trend chart (the widget of ShiWenQXPicture), or Ctrl+H.
// The main window looks and behaves as before: the double-click still reaches the chart.
class HistoryLauncher : public QObject {
public:
    HistoryLauncher(QWidget& mainView, const history::History& history,
                    std::function<history::DrawnLimits()> limits);
    ~HistoryLauncher() override;

    // Shows the window, made and placed on first use, and brings it to the front.
    void open();
    // The window once opened, else nullptr.
    HistoryWindow* window() const { return window_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Beside the main window where the screen has room, else clear of its temperature and
    // status line.
    void place();

    QWidget& mainView_;
    const history::History& history_;
    std::function<history::DrawnLimits()> limits_;
    std::unique_ptr<HistoryWindow> window_;
};

} // namespace thermavik::widgets
