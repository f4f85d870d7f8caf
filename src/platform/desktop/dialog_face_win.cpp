#include "platform/desktop/dialog_face.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace thermavik::platform {

void UseDialogFace() {
    QFont font = QGuiApplication::font();
    const QString face =
        DialogFace(font.family(), QFontInfo(font).family(), QFontDatabase::families());
    if (!face.isEmpty()) {
        font.setFamilies({face});
        QGuiApplication::setFont(font);
    }
}

} // namespace thermavik::platform
