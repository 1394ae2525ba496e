// SPDX-License-Identifier: MIT
// Qt takes the first thread that makes an object of its own for the program's main thread. The
// start's thread of its own (fonts, the opening texts' check) runs beside the program's before
// the application object exists, and must never be that thread, whichever of the two runs
// first. A program of its own: no Qt object may exist before it begins.
#include "app/start_up.h"

#include <QGuiApplication>
#include <QThread>
#include <QtCore/private/qcoreapplication_p.h>

#include <cstdio>

int main(int argc, char** argv) {
    skitter::setUpPlatform();
    // Read before this thread asks Qt anything, which would make it the main thread itself.
    QThread* const chosen = QCoreApplicationPrivate::theMainThread.loadRelaxed();
    if (chosen == nullptr) {
        std::fputs("Qt has no main thread yet once the platform is set up: the start's own thread "
                   "may still take that part\n",
                   stderr);
        return 1;
    }
    const QGuiApplication app(argc, argv);
    if (chosen != QThread::currentThread()) {
        std::fputs("Qt took the start's own thread for the main one\n", stderr);
        return 1;
    }
    skitter::awaitFonts();
    return 0;
}
