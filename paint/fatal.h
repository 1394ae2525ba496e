// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <stdexcept>

namespace skitter {

// Ends the program at once, as a failure at start does: one line on standard error,
// "skitterblaster: " and `what`, and status 1. For a fault after start that leaves the game
// unable to go on; no abort, so no core file for a player to find. On the event thread the last
// words registered with atFatal() run first, newest first; off it they do not (they belong to
// the event thread, which may be in their middle), so nothing of ours calls it there: the
// painter's helper threads hand their failures to the event thread as PictureError.
[[noreturn]] void fatal(const QString& what) noexcept;

// What must be done before a fatal ending (a file closed), the way atexit() takes it: at
// most a handful, each noexcept, run once.
void atFatal(void (*last_words)() noexcept);

// A picture that cannot be had (missing from the resources, of the wrong size, badly drawn):
// the build is broken. Thrown to the caller, which on the event thread ends with fatal().
struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace skitter
