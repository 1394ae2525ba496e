// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"

#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// The name of the picture of game time `at` beside the recording `recording` (its .rec and .gz
// taken off): "run-1:23.4.png". Without a recording, "skitterblaster-1:23.4.png" in the working
// directory.
[[nodiscard]] std::string pictureName(const std::string& recording, GameClock::Time at);

// Saves the window's picture as it stands (S while watching, F10 while playing) under that
// name, whole or not at all, and says where on the standard error. The name, or nothing when
// it could not be written.
std::optional<std::string> saveWindowPicture(GameWindow& window, const std::string& recording,
                                             GameClock::Time at);

} // namespace skitter
