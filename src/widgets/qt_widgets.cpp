#include "widgets/qt_widgets.h"

#include <QFontMetrics>
#include <cmath>

namespace thermavik::widgets {

void RegisterFontSubstitutes() {
    const QStringList song = {"AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC",
                              "WenQuanYi Zen Hei"};
    const QStringList kai = {"AR PL UKai CN", "AR PL KaitiM GB", "Noto Serif CJK SC",
                             "WenQuanYi Zen Hei"};
    QFont::insertSubstitutions("宋体", song);
    QFont::insertSubstitutions("新宋体", song);
    QFont::insertSubstitutions("楷体_GB2312", kai);
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
}

bool ChineseIsDrawn() {
    constexpr char32_t kSample = U'温'; // of "室温：" and "上限温度："
    for (const char* face : {"宋体", "楷体_GB2312"}) {
        if (!QFontMetrics(ToQFont({face, 12, false, 134})).inFontUcs4(kSample)) {
            return false;
        }
    }
    return true;
}

QColor ToQColor(core::Colour c) {
    switch (c) {
    case core::colours::kButtonFace:
        return {240, 240, 240};
    case core::colours::kButtonText:
    case core::colours::kWindowText:
        return {0, 0, 0};
    case core::colours::kWindowBackground:
        return {255, 255, 255};
    default:
        return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    }
}

QFont ToQFont(const core::Font& f) {
    QFont font(widgets::Q(f.face.empty() ? std::string("宋体") : f.face));
    // Points at 96 dots per inch, whatever the screen reports, so the layout keeps its size.
    font.setPixelSize(int(std::lround(f.points * 96.0 / 72.0)));
    font.setBold(f.bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}
} // namespace thermavik::widgets
