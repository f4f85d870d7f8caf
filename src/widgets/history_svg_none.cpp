// A build without Qt SVG: the SVG output is refused, the PNG one still works.

#include "widgets/history_svg.h"

namespace thermavik::widgets {

std::string SaveSvg(const std::string& path, QSize, const std::function<void(QPainter&)>&) {
    return path + ": this build has no SVG output (Qt SVG is missing); use .png";
}

} // namespace thermavik::widgets
