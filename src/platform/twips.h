#pragma once
#include <QRect>

#include <cmath>

// The windows are laid out in twips, as their designs give them: 1440 twips an
// inch, 15 twips a pixel on a 96-dpi screen.
namespace Twips {
inline constexpr int perPixel = 15;

// Pixels for a length in twips, rounded to the nearest pixel.
inline int toPx(double twips) {
    return int(std::lround(twips / perPixel));
}
inline int fromPx(int pixels) {
    return pixels * perPixel;
}
inline QRect rect(double left, double top, double width, double height) {
    return QRect(toPx(left), toPx(top), toPx(width), toPx(height));
}
// "whole(x)": x taken to the nearest whole number.
inline int whole(double x) {
    return int(std::lround(x));
}
} // namespace Twips
