// SPDX-License-Identifier: MIT
#pragma once

#include "outcome.h"

#include <cstddef>
#include <cstdint>

namespace skitter::fuzz {

// Plays the Qt events that the bytes choose on a real, offscreen game window on a fake time:
// keys of any kind, mouse presses and releases, activation, hiding and showing, and time
// passing between them as a display and a timer would let it, stalls included. After every
// handler the game's invariants are checked, and after every event the window's: the focus,
// the controls, the keys held when the focus went, the key mapping and the wake-ups; at the
// end a frame of the changed areas must equal a full repaint. Needs a QApplication.
Outcome playWindowEvents(const uint8_t* data, std::size_t size);

// Takes away the windows that the runs share, before the QApplication goes.
void closeWindows();

} // namespace skitter::fuzz
