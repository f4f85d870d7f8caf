#pragma once

#include "history/history_collector.h"
#include "wall/wall_model.h"
#include "widgets/history_window.h"
#include "widgets/wall_record.h"
#include "widgets/wall_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace thermavik::widgets {

// The wall's window: a filter box over the tiles, and a line that says where the boards come
// from. F11 shows it full screen; a click on a tile opens that board's history window. The
// tiles are looked at again at most kFrameMs apart.
class WallWindow : public QWidget {
public:
    static constexpr int kFrameMs = 50;

    WallWindow(wall::WallModel& model, std::function<history::Millis()> now,
               std::function<history::DrawnLimits()> limits, const QString& source);
    ~WallWindow() override;

    WallView& view() { return *view_; }
    QLineEdit& filter() { return *filter_; }
    // What the line under the tiles says of the source (connected, lost).
    void setSourceState(const QString& text);
    // Opens (or raises) the history window of a board.
    void openHistory(const std::string& id);
    // Looks at the model again: the frame timer's handler.
    void refresh();
    std::function<void()> onRefresh; // after each look at the model
    // The history a board's window shows, when another than the one the wall gathered (that
    // of the board's own monitor); nullptr for the wall's.
    std::function<const history::History*(const std::string& id)> historyOf;
    // The record of a board (its monitor's --record), which its window shows when it can be
    // read; empty for none.
    std::function<std::string(const std::string& id)> recordOf;

protected:
    // F11: the filter box and the tiles leave it to the window.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // A board's history window, with the record it shows if any.
    struct Opened {
        std::unique_ptr<WallRecord> record;
        std::unique_ptr<HistoryWindow> window; // goes before the record it may show
    };
    void toggleFullScreen();
    // The record of `id` read for its window; nullptr when it has none or it cannot be read
    // (said once).
    std::unique_ptr<WallRecord> recordFor(const std::string& id);

    wall::WallModel& model_;
    std::function<history::DrawnLimits()> limits_;
    QString source_;
    QString state_;
    std::size_t shownBoards_ = 0;
    QLineEdit* filter_;
    QScrollArea* scroll_;
    WallView* view_;
    QLabel* status_;
    QTimer frame_;
    QTimer records_; // follows the records of the windows open
    std::map<std::string, Opened> histories_;
};

} // namespace thermavik::widgets
