#pragma once

namespace thermavik::os {

// A window program started from a console writes its help, its version, its port list and
// its diagnostics there, as a console tool does. Called first, before anything is written.
// Nothing to do where standard output and error are already the terminal's.
void UseParentConsole();

} // namespace thermavik::os
