#pragma once

// The windows of Wine's programs on the test's own display, found and driven with xdotool as
// a user's mouse and keyboard would: a window by its title, its place on the screen, a click
// in it, keys sent to it. Without a window manager a Wine window on X is its client area
// alone, so a control's place in the window is its place in the X window.

#include "support/polling.h"
#include "support/wine_prefix.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace thermavik::testing {

class WineDesktop {
public:
    explicit WineDesktop(const WinePrefix& wine) : wine_(wine) {}

    // The first shown window whose whole title is `title` (a pattern, as xdotool takes it);
    // empty while there is none.
    QString window(const QString& title) const {
        const QString found = run({"search", "--onlyvisible", "--name", "^" + title + "$"});
        return found.section('\n', 0, 0).trimmed();
    }

    // The same, once there is one: a search can miss every window while one of them goes
    // away under it. Empty when none came before the deadline.
    QString waitForWindow(const QString& title, int deadlineMs = 20000) const {
        QString found;
        Eventually([&] { return !(found = window(title)).isEmpty(); }, deadlineMs);
        return found;
    }

    // Where a window is on the screen and how big.
    QRect geometry(const QString& window) const {
        QRect r;
        for (const QString& line : run({"getwindowgeometry", "--shell", window}).split('\n')) {
            const int value = line.section('=', 1).toInt();
            if (line.startsWith("X=")) {
                r.moveLeft(value);
            } else if (line.startsWith("Y=")) {
                r.moveTop(value);
            } else if (line.startsWith("WIDTH=")) {
                r.setWidth(value);
            } else if (line.startsWith("HEIGHT=")) {
                r.setHeight(value);
            }
        }
        return r;
    }

    // The size of the display.
    QSize screen() const {
        const QStringList size = run({"getdisplaygeometry"}).simplified().split(' ');
        return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
    }

    // Moves the pointer to `at` in the window and clicks the left button there.
    void click(const QString& window, QPoint at) const {
        run({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
             "click", "1"});
    }

    // Sends keys ("alt+F4") to the window.
    void key(const QString& window, const QString& keys) const {
        run({"key", "--window", window, keys});
    }

private:
    QString run(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(wine_.environment());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(THERMAVIK_XDOTOOL, args);
        if (!p.waitForStarted(5000)) {
            throw std::runtime_error("cannot start " THERMAVIK_XDOTOOL);
        }
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    const WinePrefix& wine_;
};

} // namespace thermavik::testing
