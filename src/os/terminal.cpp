#include "os/terminal.h"

#include <unistd.h>

namespace thermavik::os {

namespace {
constexpr int kStderr = 2;
}

bool StderrIsTerminal() {
    return ::isatty(kStderr) != 0;
}

void RingTerminalBell() {
    const char bell = '\a';
    (void)!::write(kStderr, &bell, 1);
}

} // namespace thermavik::os
