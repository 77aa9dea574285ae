#pragma once
#include <QPixmap>
#include <QSize>

// The designed pictures at the left of the account windows: the firm's name
// in white on a vertical gradient.
namespace BrandPicture {
// The login window's picture (blue), the name in the middle.
QPixmap login(const QSize &size);
// The agreement and registration windows' picture (green), the name above
// "会员注册".
QPixmap registration(const QSize &size);
} // namespace BrandPicture
