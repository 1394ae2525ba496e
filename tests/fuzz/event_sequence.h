// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace skitter::fuzz {

// How far one input took the game.
struct Outcome {
    bool held = true; // every invariant held after every event
    long events = 0;
    int mostBalls = 0;
    int gamesOver = 0;
};

// Plays the events that the bytes choose on a game fresh from program start, checking every
// invariant after each one. The first broken invariant is printed and ends the run.
Outcome playEvents(const uint8_t* data, std::size_t size);

} // namespace skitter::fuzz
