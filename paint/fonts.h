// SPDX-License-Identifier: MIT
#pragma once

#include "paint/layout.h"

#include <QFont>

namespace skitter::fonts {

// The heavy face of the counters and titles, at a pixel size, so that captions fit their boxes
// at every screen scale. It must be a real weight-900 face: fontconfig silently substitutes a
// bold for a missing black face while still reporting weight 900.
QFont heavy(int pixelSize, bool italic = false);

// The plain face of the buttons and the explaining texts.
QFont plain();

// The font of a label's face.
QFont forFace(layout::Face face);

// Whether the face the font resolves to really is a black one (checked by its style name).
bool isBlackFace(const QFont& font);

} // namespace skitter::fonts
