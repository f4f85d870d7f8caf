#pragma once

#include <QPainter>
#include <QSize>
#include <functional>
#include <string>

namespace thermavik::widgets {

// Draws a picture of `size` into an SVG file at `path`. Returns the reason of a failure,
// empty on success; a build without Qt SVG refuses.
std::string SaveSvg(const std::string& path, QSize size,
                    const std::function<void(QPainter&)>& draw);

} // namespace thermavik::widgets
