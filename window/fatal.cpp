// SPDX-License-Identifier: MIT
#include "window/fatal.h"

#include "window/recording_session.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace skitter {

void fatal(const QString& what) {
    if (const QCoreApplication* app = QCoreApplication::instance();
        app != nullptr && QThread::currentThread() != app->thread()) {
        throw FatalError(what.toStdString());
    }
    std::fprintf(stderr, "skitterblaster: %s\n", qPrintable(what));
    RecordingSession::closeBeforeExit();
    // Not exit(): this runs inside Qt's event handling, and the destructors of static objects
    // would run while the application is still alive.
    std::_Exit(1);
}

} // namespace skitter
