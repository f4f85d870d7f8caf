#pragma once

#include "core/desktop.h"

#include <functional>

namespace thermavik::outputs {

// The desktop of a monitor without a window: the warning box becomes a line on stderr, the
// beep the terminal's bell, rung only when stderr is a terminal (a log file gets no bells),
// and there is nothing to open an address in.
class TerminalDesktop : public core::Desktop {
public:
    // `bell` rings it; null when there is no terminal to ring.
    explicit TerminalDesktop(std::function<void()> bell) : bell_(std::move(bell)) {}

    // The reason is on standard error already, said where it arose.
    void MessageBox(const std::string& message, const std::string& title,
                    const std::string& reason) override;
    void Beep() override;
    void OpenUrl(const std::string&) override {}

private:
    std::function<void()> bell_;
};

} // namespace thermavik::outputs
