// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace skitter::testing {

// Closes the window from inside the event loop, as the window manager's close button would, and
// says whether that ended the loop; a loop still running after `limit` is ended and counts as no.
inline bool closingEndsTheEventLoop(QWidget& w, std::chrono::milliseconds limit) {
    bool gaveUp = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::quit();
    });
    safety.start(limit);
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    QApplication::exec();
    return !gaveUp;
}

} // namespace skitter::testing
