// The program's icon where the toolkit draws no SVG (the Qt cross-built for Windows): the
// build renders the SVG into a PNG a size (:/icon/thermavik-SIZE.png), each from the vector.

#include "widgets/images.h"

#include <QString>

namespace thermavik::widgets {

QIcon WindowIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addFile(QStringLiteral(":/icon/thermavik-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace thermavik::widgets
