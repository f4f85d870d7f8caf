#include "os/console.h"

namespace thermavik::os {

// A program here inherits the terminal's standard output and error from its shell.
void UseParentConsole() {}

} // namespace thermavik::os
