/*
 * Paints the registration picture at any requested size: a vertical green gradient fills it, a
 * bold title centres in the upper two thirds and a smaller subtitle in the lower two thirds.
 */
#include "registerpicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace RegisterPicture {
QPixmap pixmap(const QSize &size) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(40, 110, 90));
    g.setColorAt(1, QColor(170, 215, 190));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    // For a 300-pixel-high picture the title's box is rows 0 to 200 (centred at 100) and the
    // subtitle's box rows 100 to 300 (centred at 200).
    p.drawText(pm.rect().adjusted(0, 0, 0, -pm.height() / 3), Qt::AlignCenter,
               QStringLiteral("凯瑞达"));
    f.setPointSize(11);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, pm.height() / 3, 0, 0), Qt::AlignCenter,
               QStringLiteral("会员注册"));
    return pm;
}
} // namespace RegisterPicture
