#pragma once

#include <QApplication>

namespace thermavik::testing {

// The one application object the widget tests need, made on first use.
inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "thermavik-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

} // namespace thermavik::testing
