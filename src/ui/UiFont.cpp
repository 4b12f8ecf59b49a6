#include "ui/UiFont.h"

#include <QFontMetrics>
#include <QStringList>

void RegisterSongFace() {
    static const bool done = [] {
        // The Song-style faces a Linux system offers, best first.
        const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Serif CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("宋体"), song);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
        return true;
    }();
    (void)done;
}

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    // The average width as the window system takes it: the 52 Latin letters,
    // rounded to the nearest pixel.
    const int w =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_cx = (w / 26 + 1) / 2;
    m_cy = fm.height();
    if (m_cx < 1) m_cx = 1;
    if (m_cy < 1) m_cy = 1;
}

// Rounded to the nearest pixel, as the window system's MulDiv does.
int CDialogUnits::X(int du) const {
    return (du * m_cx * 2 + (du >= 0 ? 4 : -4)) / 8;
}
int CDialogUnits::Y(int du) const {
    return (du * m_cy * 2 + (du >= 0 ? 8 : -8)) / 16;
}
