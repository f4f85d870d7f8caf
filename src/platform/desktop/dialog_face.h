#pragma once

#include <QString>
#include <QStringList>

namespace thermavik::platform {

// The faces, best first, of the toolkit's own text (the wall, its history windows) where the
// system's dialog face is drawn in another: Windows' own, then the sans-serif faces of Linux
// that Wine lends the programs it runs.
inline const QStringList kDialogFaces{"Segoe UI", "Tahoma", "DejaVu Sans", "Liberation Sans",
                                      "Arial"};

// The face to draw in instead of `asked`, which is drawn in `drawn`: none while the two are
// one, else the first of kDialogFaces among `available`, none when there is none of them.
inline QString DialogFace(const QString& asked, const QString& drawn,
                          const QStringList& available) {
    if (drawn.compare(asked, Qt::CaseInsensitive) == 0) {
        return {};
    }
    for (const QString& face : kDialogFaces) {
        if (available.contains(face, Qt::CaseInsensitive)) {
            return face;
        }
    }
    return {};
}

// On Windows the application's face is the system's dialog face ("MS Shell Dlg"), which Wine
// draws in a Chinese Kai face whose Latin letters are a typewriter's: where it is drawn in
// another face, the application's text takes DialogFace instead. Elsewhere the desktop's face
// stays. After the application is made.
void UseDialogFace();

} // namespace thermavik::platform
