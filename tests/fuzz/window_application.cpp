// SPDX-License-Identifier: MIT
#include "window_application.h"

#include "window_sequence.h"

#include <QApplication>

namespace skitter::fuzz {

WindowApplication::WindowApplication(const char* program)
    : argv_{const_cast<char*>(program), nullptr} {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No scaling from the environment: the frames are compared pixel for pixel.
    qunsetenv("QT_SCALE_FACTOR");
    // Qt's own event dispatcher, not glib's: only it can run the window system's events
    // without the socket notifiers, and the window's wake-up is one. The fuzzer wakes the
    // window itself, on the fake time.
    qputenv("QT_NO_GLIB", "1");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    // Ctrl+Q closes the game's window; the harness decides when a run ends.
    QApplication::setQuitOnLastWindowClosed(false);
}

WindowApplication::~WindowApplication() {
    closeWindows();
}

} // namespace skitter::fuzz
