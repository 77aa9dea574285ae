/*
 * Supplies two icon sets: seven small drawn pictures plus three more, each a coloured rounded
 * square with a white letter, looked up by key or by 1-based index, and the toolbar pictures taken
 * from a given style. The drawn set is one static hash built at its first use; keys() fixes the
 * order that the index lookup follows.
 */
#include "ui/imagelist.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {
struct Look {
    QColor colour;
    QChar letter;
};

QIcon paint(const Look &look) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(look.colour);
    p.setPen(look.colour.darker(150));
    // Offset by half a pixel so that the one-pixel antialiased border covers whole pixels inside
    // the 16 by 16 map.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QString(look.letter));
    return QIcon(pm);
}

const QHash<QString, QIcon> &icons() {
    // Built on the first call only; C++ runs this static initialisation once.
    static const QHash<QString, QIcon> all = [] {
        // Paired with keys() by position: the loop takes looks.at(i) for the key at i, so both
        // lists must keep the same length and order.
        const QList<Look> looks = {{QColor(60, 130, 60), u'L'},  {QColor(70, 110, 180), u'S'},
                                   {QColor(180, 110, 40), u'G'}, {QColor(150, 60, 60), u'X'},
                                   {QColor(120, 80, 150), u'K'}, {QColor(40, 130, 140), u'Q'},
                                   {QColor(110, 110, 110), u'C'}};
        QHash<QString, QIcon> h;
        const QStringList k = ImageList2::keys();
        for (int i = 0; i < k.size(); ++i)
            h.insert(k.at(i), paint(looks.at(i)));
        // The order query windows' lists hold these in place of some of the above.
        h.insert(QStringLiteral("Dihu"), paint({QColor(200, 90, 40), u'D'}));
        h.insert(QStringLiteral("Diku"), paint({QColor(140, 90, 160), u'K'}));
        h.insert(QStringLiteral("Xixi"), paint({QColor(50, 120, 170), u'M'}));
        return h;
    }();
    return all;
}
} // namespace

namespace ImageList2 {
QStringList keys() {
    return {QStringLiteral("Lebi"), QStringLiteral("Shxi"), QStringLiteral("Gohu"),
            QStringLiteral("Ximu"), QStringLiteral("Goku"), QStringLiteral("Qyxx"),
            QStringLiteral("Cyxx")};
}

QIcon icon(const QString &key) {
    return icons().value(key);
}

QIcon icon(int index) {
    // keys().value gives an empty string out of range, so index 0 or 8 finds no icon and yields an
    // empty one, while index 1 gives the icon for "Lebi".
    return icon(keys().value(index - 1));
}
} // namespace ImageList2

namespace ToolbarImages {
QHash<QString, QIcon> make(const QStyle *style) {
    return {
        {QStringLiteral("Find"), style->standardIcon(QStyle::SP_FileDialogContentsView)},
        {QStringLiteral("List"), style->standardIcon(QStyle::SP_FileDialogListView)},
        {QStringLiteral("Print"), style->standardIcon(QStyle::SP_FileIcon)},
        {QStringLiteral("Exit"), style->standardIcon(QStyle::SP_DialogCloseButton)},
        {QStringLiteral("Save"), style->standardIcon(QStyle::SP_DialogSaveButton)},
        {QStringLiteral("Refresh"), style->standardIcon(QStyle::SP_BrowserReload)},
        {QStringLiteral("Help"), style->standardIcon(QStyle::SP_DialogHelpButton)},
        {QStringLiteral("Add"), style->standardIcon(QStyle::SP_FileDialogNewFolder)},
    };
}
} // namespace ToolbarImages
