// SPDX-License-Identifier: MIT
#pragma once

namespace skitter::fuzz {

// How far one input took the game.
struct Outcome {
    bool held = true; // every check held after every step
    long events = 0;  // handlers run, ticks included
    int mostBalls = 0;
    int gamesOver = 0;
};

} // namespace skitter::fuzz
