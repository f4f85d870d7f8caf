#include "outputs/terminal_desktop.h"

#include "core/diagnostics.h"

namespace thermavik::outputs {

void TerminalDesktop::MessageBox(const std::string& message, const std::string& title,
                                 const std::string&) {
    core::Report(title + ": " + message);
}

void TerminalDesktop::Beep() {
    if (bell_) {
        bell_();
    }
}

} // namespace thermavik::outputs
