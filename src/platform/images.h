#pragma once

#include <QImage>
#include <string>

namespace thermavik::platform {

// The window's pictures, drawn here rather than loaded: "board" (224 x 198), "led-green",
// "led-red", "led-grey" (17 x 16) and "icon" (32 x 32). An unknown name gives a null image.
QImage DrawImage(const std::string& name);

} // namespace thermavik::platform
