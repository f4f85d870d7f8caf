/*
 * Runs DialogFace over a table of asked, drawn and available faces and compares what it returns,
 * where an empty result stands for no replacement.
 */
#include "platform/desktop/dialog_face.h"

#include <gtest/gtest.h>

namespace thermavik::platform {
namespace {

TEST(DialogFace, IsTheFirstSansSerifFaceThereIsWhereTheAskedOneIsDrawnInAnother) {
    const QStringList wine{"AR PL UKai CN", "DejaVu Sans", "Liberation Sans", "MS Shell Dlg"};
    const struct {
        const char* name;
        QString asked;
        QString drawn;
        QStringList available;
        // In the second case Segoe UI wins although Tahoma stands first in `available`, so the
        // order of preference is DialogFace's own and not the list's.
        QString face;
    } cases[] = {
        {"Wine's dialog face", "MS Shell Dlg", "AR PL UKai CN", wine, "DejaVu Sans"},
        {"Windows' own first",
         "MS Shell Dlg",
         "Microsoft Sans Serif",
         {"Tahoma", "Segoe UI"},
         "Segoe UI"},
        {"drawn as asked", "MS Shell Dlg", "MS Shell Dlg", wine, ""},
        {"case aside", "Sans Serif", "sans serif", wine, ""},
        {"none of them", "MS Shell Dlg", "AR PL UKai CN", {"AR PL UKai CN"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogFace(c.asked, c.drawn, c.available), c.face) << c.name;
    }
}

} // namespace
} // namespace thermavik::platform
