/*
 * Runs the terminal front end on a QCoreApplication, which needs no display.
 */
#include "program/frontend.h"
#include "program/terminal_frontend.h"

#include <QCoreApplication>

namespace thermavik::program {

namespace {

// On the Qt core event loop, with no window system loaded.
class HeadlessFrontend : public TerminalFrontend {
public:
    explicit HeadlessFrontend(const char* program)
        : argv_{const_cast<char*>(program), nullptr}, application_(argc_, argv_) {
        QCoreApplication::setApplicationName("thermavik");
    }

    QCoreApplication& application() override { return application_; }

private:
    // QCoreApplication keeps references to argc and argv, so they are members, declared before
    // application_ to be built first and destroyed after it.
    int argc_ = 1;
    char* argv_[2];
    QCoreApplication application_;
};

} // namespace

std::unique_ptr<Frontend> MakeHeadlessFrontend(const Options&, const char* program) {
    return std::make_unique<HeadlessFrontend>(program);
}

} // namespace thermavik::program
