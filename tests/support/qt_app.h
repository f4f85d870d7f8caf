#pragma once

#include <QApplication>

namespace thermavik::testing {

// The one application object the widget tests need, made on first use. It is never
// destroyed: tearing it down among the other statics at exit is not safe.
inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "thermavik-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace thermavik::testing
