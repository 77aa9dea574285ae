#include "accounts/brandpicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
const QString Name = QStringLiteral("凯瑞达");

// The name centred on a gradient from top to bottom; with a subtitle the
// name stands in the upper two thirds and the subtitle, smaller, in the lower.
QPixmap paint(const QSize &size, const QColor &top, const QColor &bottom, const QString &subtitle) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    if (subtitle.isEmpty()) {
        p.drawText(pm.rect(), Qt::AlignCenter, Name);
    } else {
        p.drawText(pm.rect().adjusted(0, 0, 0, -pm.height() / 3), Qt::AlignCenter, Name);
        f.setPointSize(11);
        p.setFont(f);
        p.drawText(pm.rect().adjusted(0, pm.height() / 3, 0, 0), Qt::AlignCenter, subtitle);
    }
    return pm;
}
} // namespace

namespace BrandPicture {
QPixmap login(const QSize &size) {
    return paint(size, QColor(40, 90, 150), QColor(150, 190, 230), QString());
}

QPixmap registration(const QSize &size) {
    return paint(size, QColor(40, 110, 90), QColor(170, 215, 190), QStringLiteral("会员注册"));
}
} // namespace BrandPicture
