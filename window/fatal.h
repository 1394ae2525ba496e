// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <stdexcept>

namespace skitter {

// Ends the program at once, as a failure at start does: one line on standard error,
// "skitterblaster: " and `what`, and status 1. For a fault after start that leaves the game
// unable to go on; no abort, so no core file for a player to find. Off the event thread (the
// captions drawn ahead of the first paint) it throws FatalError instead, for the event thread
// to end the program with: only that thread may close the recording.
[[noreturn]] void fatal(const QString& what);

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace skitter
