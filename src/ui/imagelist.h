#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>

// The image list `ImageList2` of the pickers and record windows: seven small
// pictures keyed, in this order, "Lebi", "Shxi", "Gohu", "Ximu", "Goku",
// "Qyxx", "Cyxx". An unknown key gives an empty icon.
namespace ImageList2 {
QStringList keys();
QIcon icon(const QString &key);
// Image n, counted from 1 as the list's designer counts them.
QIcon icon(int index);
} // namespace ImageList2
