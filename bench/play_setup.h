// SPDX-License-Identifier: MIT
#pragma once

#include "window/game_window.h"

#include <optional>

namespace skitter::bench {

// Puts the window into a game in play with `balls` balls flying east and west on their own
// rows, off the walls, and the player in the bottom-left corner below them all, so that nothing
// ends the game for the visit time's 30 seconds. The motion interval is the pace table's for
// the balls unless given. Ends the program with status 1 if the state breaks the game's rules.
void setUpPlay(GameWindow& w, int balls, std::optional<int> interval_ms = std::nullopt);

} // namespace skitter::bench
