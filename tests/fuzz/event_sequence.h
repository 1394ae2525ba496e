// SPDX-License-Identifier: MIT
#pragma once

#include "outcome.h"

#include <cstddef>
#include <cstdint>

namespace skitter::fuzz {

// Plays the events that the bytes choose on the game and its real clock, on a fake time: from
// program start or from a checkpoint deep in a game, the handlers the window can deliver, and
// time steps of any size between them. After every step each invariant of the game and each
// promise of the clock is checked; the first one broken is printed and ends the run.
Outcome playEvents(const uint8_t* data, std::size_t size);

} // namespace skitter::fuzz
