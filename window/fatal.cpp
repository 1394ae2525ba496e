// SPDX-License-Identifier: MIT
#include "window/fatal.h"

#include "window/recording_session.h"

#include <cstdio>
#include <cstdlib>

namespace skitter {

void fatal(const QString& what) {
    std::fprintf(stderr, "skitterblaster: %s\n", qPrintable(what));
    RecordingSession::closeBeforeExit();
    // Not exit(): this runs inside Qt's event handling, and the destructors of static objects
    // would run while the application is still alive.
    std::_Exit(1);
}

} // namespace skitter
