#include "os/terminal.h"

#include <io.h>

namespace thermavik::os {

namespace {
constexpr int kStderr = 2;
}

bool StderrIsTerminal() {
    return ::_isatty(kStderr) != 0;
}

void RingTerminalBell() {
    const char bell = '\a';
    (void)!::_write(kStderr, &bell, 1);
}

} // namespace thermavik::os
