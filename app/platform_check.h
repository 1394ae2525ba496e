// SPDX-License-Identifier: MIT
#pragma once

#include "app/command_line.h"

#include <QStringList>

namespace skitter {

// Whether Qt will find a platform to open the window on, checked before the application object
// exists: when none of the platforms it tries starts, Qt aborts with a core dump and advice to
// reinstall. Follows Qt's own choice (-platform, QT_QPA_PLATFORM, else Wayland and X11 from the
// session's variables), looks for the plugins where Qt looks, and tries the X server or the
// Wayland socket; a platform that draws on a device (eglfs, ...) is started once in a child
// process, which also makes a window of widgets there. A scale factor that is not a positive
// number (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is a problem too. Returns one line per
// platform that cannot start, empty when one can.
QStringList platformProblems(const Options& options);

// A -visual that the X server's screen does not have: Qt would crash on it. Says so in one
// line, empty when there is none or Qt does not read it. Call after platformProblems().
QString visualProblem(const Options& options);

// The X connection the check opened stays open until this is called, once Qt has opened its
// own.
void releasePlatformCheck();

} // namespace skitter
