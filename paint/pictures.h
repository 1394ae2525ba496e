// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>

#include <array>

// The fixed pictures of the window. Sprites are opaque RGB32 images whose unlisted pixels are
// black, so a sprite covers its whole square wherever it is drawn.
namespace skitter::pictures {

// 7x7 disc in the colour of colourBlock 0..7; ball n shows block n / 40.
QImage ball(int colourBlock);

// 7x7 white arrow of marker slot 0..7, pointing the way of direction code slot + 1
// (slot 0 north, then clockwise in eighth turns to slot 7 north-west).
QImage marker(int slot);

// 14x14 standing figure.
QImage player();

// 14x14, the player's figure in red: it covers the player's place exactly.
QImage wreck();

// 679x69 title banner from the resource ":/assets/banner.png".
QImage banner();

// The ball icon in every size installed for the desktop, from ":/assets/icon<size>.png".
inline constexpr std::array<int, 6> window_icon_sizes{16, 32, 48, 64, 128, 256};
QIcon windowIcon();

} // namespace skitter::pictures
