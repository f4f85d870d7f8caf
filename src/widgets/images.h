#pragma once

#include <QIcon>
#include <QImage>
#include <string>

namespace thermavik::widgets {

// The window's pictures, drawn here rather than loaded: "board" (224 x 198), "led-green",
// "led-red" and "led-grey" (17 x 16). An unknown name gives a null image.
QImage DrawImage(const std::string& name);

// The program's icon, rendered from its SVG (the one the desktop entry and the packages
// install) at the sizes a desktop shows.
QIcon WindowIcon();

} // namespace thermavik::widgets
