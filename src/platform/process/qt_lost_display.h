#pragma once

#include <functional>

namespace thermavik::platform {

// Qt's X11 plugin ends the program with exit(1) when the connection to the X server breaks
// (the server stopped, a remote session dropped), just after its warning. While an instance
// lives, a message of the toolkit on the event thread with that connection broken runs
// `ending` (close the port, save the screenshot) before anything is torn down, and ends the
// program with status 0: losing the display is an end like closing the window. Nothing
// happens on other window systems. One instance, made in main after what `ending` uses.
class EndOnLostDisplay {
public:
    explicit EndOnLostDisplay(std::function<void()> ending);
    ~EndOnLostDisplay();
    EndOnLostDisplay(const EndOnLostDisplay&) = delete;
    EndOnLostDisplay& operator=(const EndOnLostDisplay&) = delete;
};

} // namespace thermavik::platform
