#include "os/console.h"

#include <cstdio>
#include <windows.h>

namespace thermavik::os {

namespace {

// Whether the stream was handed to the program as a file or a pipe (the user redirected it),
// which the console must not take over.
bool Redirected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

} // namespace

// A window program has no console of its own; started from cmd.exe or PowerShell it writes
// into theirs. The prompt may come back before the program's lines: the shell does not wait
// for a window program.
void UseParentConsole() {
    const bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = Redirected(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return; // started from the desktop, or already in a console of its own
    }
    if (!outRedirected) {
        (void)std::freopen("CONOUT$", "w", stdout);
    }
    if (!errRedirected) {
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}

} // namespace thermavik::os
