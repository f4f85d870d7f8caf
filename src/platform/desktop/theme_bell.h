#pragma once

#include "core/diagnostics.h"

namespace thermavik::platform {

// The alarm's sound: on Windows the system's default sound (theme_bell_win.cpp); on Linux
// the sound theme's "bell" through libcanberra (theme_bell.cpp), where the desktop has a sound
// device to play it. Without one the sound library's own error printers would write some 700 bytes
// on standard error at every beep, so they are kept quiet and the first beep decides: when it
// cannot be played, that is said once and the theme's bell is not tried again. A failure
// after it has played once is said once per cause, and once when it plays again.
class ThemeBell {
public:
    ThemeBell() = default;
    ~ThemeBell();
    ThemeBell(const ThemeBell&) = delete;
    ThemeBell& operator=(const ThemeBell&) = delete;

    // Plays the bell; false when it did not, and the caller sounds another.
    bool ring();

private:
    enum class Trial { Untried, Plays, Unavailable };
    bool start();

    void* context_ = nullptr; // the sound library's, made at the first beep
    Trial trial_ = Trial::Untried;
    core::FailureReport failures_;
};

} // namespace thermavik::platform
