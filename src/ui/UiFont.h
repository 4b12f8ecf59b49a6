// Fonts and dialog units of the channel dialog and the tree combo box.
#pragma once

#include <QFont>
#include <QRect>

// Maps the face "宋体" (and its Latin name) to the installed Song-style face.
// Idempotent.
void RegisterSongFace();

// A dialog's base units from its font: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    int X(int du) const;
    int Y(int du) const;
    // A rectangle given as position and size in dialog units.
    QRect Map(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    int BaseX() const { return m_cx; }
    int BaseY() const { return m_cy; }

private:
    int m_cx;  // average character width, pixels
    int m_cy;  // character height, pixels
};
