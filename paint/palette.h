// SPDX-License-Identifier: MIT
#pragma once

#include <QRgb>

#include <array>

// Every colour the window draws with, named once: the labels, lines and buttons (layout.h) and
// the sprites (pictures.cpp) take theirs from here.
namespace skitter::palette {

inline constexpr QRgb black = qRgb(0, 0, 0);
inline constexpr QRgb white = qRgb(255, 255, 255);
inline constexpr QRgb red = qRgb(255, 0, 0);
inline constexpr QRgb yellow = qRgb(255, 255, 0);
inline constexpr QRgb green = qRgb(0, 255, 0);
inline constexpr QRgb cyan = qRgb(0, 255, 255);
inline constexpr QRgb blue = qRgb(0, 0, 255);
inline constexpr QRgb magenta = qRgb(255, 0, 255);
inline constexpr QRgb amber = qRgb(248, 191, 36);
inline constexpr QRgb brown = qRgb(172, 79, 10);
inline constexpr QRgb skin = qRgb(236, 210, 186);
inline constexpr QRgb silver = qRgb(192, 192, 192);

// Ball n has the colour of block n / 40.
inline constexpr std::array<QRgb, 8> ball_colours{yellow, green, amber, magenta,
                                                  red,    brown, cyan,  blue};

} // namespace skitter::palette
