#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace thermavik::widgets {

// What the entries of the main window's context menu do; each is given by the program.
struct MenuEntries {
    std::function<void()> history;
    std::function<void()> openRecord;
    std::function<void()> record; // asks for a file and records to it, or ends the record
    std::function<void()> limits;
    std::function<void(bool)> notices;
    std::function<void()> showLog;
    std::function<void()> about;
    std::function<QString()> recording; // the file recorded to, empty when none
    std::function<bool()> noticesOn;
};

// A context menu on the trend chart (the widget of ShiWenQXPicture, with the labels on it) and
// on the status area (Frame4 with the status line, and the LEDs over it), for what is otherwise
// only on the command line. The window's layout stays as it is.
class MonitorMenu : public QObject {
public:
    MonitorMenu(QWidget& mainView, MenuEntries entries);

    // The menu as it stands now, parented to the main view and deleted once closed.
    QMenu* make();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget& mainView_;
    MenuEntries entries_;
};

} // namespace thermavik::widgets
