#pragma once
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

class QStyle;

// The image list `ImageList1` of the help browser and the record windows:
// the toolbar pictures "Find", "List", "Print", "Exit", "Save", "Refresh",
// "Help" and "Add", taken from the window's style.
namespace ToolbarImages {
QHash<QString, QIcon> make(const QStyle *style);
} // namespace ToolbarImages

// The image list `ImageList2` of the pickers and record windows: seven small
// pictures keyed, in this order, "Lebi", "Shxi", "Gohu", "Ximu", "Goku",
// "Qyxx", "Cyxx"; the order query windows' lists also use "Dihu", "Diku" and
// "Xixi". An unknown key gives an empty icon.
namespace ImageList2 {
QStringList keys();
QIcon icon(const QString &key);
// Image n, counted from 1 as the list's designer counts them.
QIcon icon(int index);
} // namespace ImageList2
