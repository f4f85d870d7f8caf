// The bell on Windows: the system's default sound, as the sound scheme plays it.

#include "platform/desktop/theme_bell.h"

#include <windows.h>

namespace thermavik::platform {

ThemeBell::~ThemeBell() = default;

bool ThemeBell::ring() {
    return ::MessageBeep(MB_OK) != 0;
}

} // namespace thermavik::platform
