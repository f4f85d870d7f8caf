#pragma once

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::serial {

// The user picked a row of comdk: save the port in the settings file, read it back, check
// it and reopen the port on it. Any failure shows the warning box and ends there.
void OnPortPicked(core::Monitor& m);

} // namespace thermavik::serial
