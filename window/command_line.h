// SPDX-License-Identifier: MIT
#pragma once

#include "window/replay_session.h"

#include <QStringList>

#include <optional>

namespace skitter {

// Names the application, its version and its desktop id, which Wayland shells use as the app
// id to find the desktop entry and icon (the window icon reaches X11 only).
void setApplicationIdentity();

// Reads the command line as QApplication leaves it (Qt's own options taken out). Returns the
// status to end with when the program ends here (--help, --version, a usage error), nothing
// when the game should open; what it asks of recordings goes to `replay`.
std::optional<int> readCommandLine(const QStringList& arguments, ReplayOptions& replay);

} // namespace skitter
