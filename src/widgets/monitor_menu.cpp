/*
 * Shows a context menu over chosen areas of the main view and passes each choice to a callback in
 * MenuEntries. The constructor puts an event filter on those areas; a context menu event there
 * builds a fresh menu through make and pops it up.
 */
#include "widgets/monitor_menu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace thermavik::widgets {

namespace {

QString Text(const char* source) {
    return QCoreApplication::translate("MonitorMenu", source);
}

} // namespace

MonitorMenu::MonitorMenu(QWidget& mainView, MenuEntries entries)
    : QObject(&mainView), mainView_(mainView), entries_(std::move(entries)) {
    // The LEDs lie over the status frame but belong to the form.
    for (const char* name : {"ShiWenQXPicture", "Frame4", "LEDG", "LEDR", "LEDM"}) {
        // Areas are looked up once, by object name, so they must exist before this object is made;
        // a name that is not found is skipped.
        if (QWidget* area = mainView.findChild<QWidget*>(name)) {
            area->installEventFilter(this);
        }
    }
}

QMenu* MonitorMenu::make() {
    auto* menu = new QMenu(&mainView_);
    menu->setObjectName("monitorMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* history = menu->addAction(Text("History…"), entries_.history);
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H)); // shown; the window's shortcut acts
    // With the default context this action could compete with the window's shortcut for the same
    // keys, and Qt triggers neither of two ambiguous shortcuts.
    history->setShortcutContext(Qt::WidgetShortcut);
    menu->addAction(Text("Open a record…"), entries_.openRecord);
    // Asked anew for each menu, as the wording depends on whether a recording is running.
    const QString recording = entries_.recording();
    menu->addAction(recording.isEmpty()
                        ? Text("Record to a file…")
                        : Text("Stop recording to %1").arg(QFileInfo(recording).fileName()),
                    entries_.record);
    menu->addAction(Text("Limits…"), entries_.limits);
    QAction* notices = menu->addAction(Text("Notices"));
    notices->setCheckable(true);
    notices->setChecked(entries_.noticesOn());
    // Connected after setChecked, so showing the present state does not call the callback.
    connect(notices, &QAction::toggled, this, [this](bool on) { entries_.notices(on); });
    menu->addSeparator();
    menu->addAction(Text("Show the log…"), entries_.showLog);
    menu->addAction(Text("About Thermavik…"), entries_.about);
    return menu;
}

bool MonitorMenu::eventFilter(QObject*, QEvent* e) {
    if (e->type() != QEvent::ContextMenu) {
        return false;
    }
    make()->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
    return true;
}

} // namespace thermavik::widgets
