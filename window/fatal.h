// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace skitter {

// Ends the program at once, as a failure at start does: one line on standard error,
// "skitterblaster: " and `what`, and status 1. For a fault after start that leaves the game
// unable to go on; no abort, so no core file for a player to find.
[[noreturn]] void fatal(const QString& what);

} // namespace skitter
