#pragma once
#include <QPixmap>
#include <QSize>

// The designed picture at the left of the agreement and registration windows.
namespace RegisterPicture {
QPixmap pixmap(const QSize &size);
}
