#pragma once

namespace thermavik::os {

// Whether standard error goes to a terminal (and not to a file, a pipe or a log service).
bool StderrIsTerminal();

// Writes the bell character to standard error, where a terminal rings it.
void RingTerminalBell();

} // namespace thermavik::os
