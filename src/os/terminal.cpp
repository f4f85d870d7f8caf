#include "os/terminal.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define write _write
#else
#include <unistd.h>
#endif

namespace thermavik::os {

namespace {
constexpr int kStderr = 2;
}

bool StderrIsTerminal() {
    return isatty(kStderr) != 0;
}

void RingTerminalBell() {
    const char bell = '\a';
    (void)!write(kStderr, &bell, 1);
}

} // namespace thermavik::os
