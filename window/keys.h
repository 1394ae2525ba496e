// SPDX-License-Identifier: MIT
#pragma once

#include <Qt>

#include <cstdint>

namespace skitter {

// The Windows virtual-key code of a Qt key, 0 for a key that has none. The game looks at the
// arrows and F12 only; the others are mapped so that it sees every key as it would arrive.
int16_t virtualKeyCode(int qtKey);

// Shift state as the key panel reports it: 1 Shift, 2 Ctrl, 4 Alt.
int16_t shiftState(Qt::KeyboardModifiers modifiers);

} // namespace skitter
