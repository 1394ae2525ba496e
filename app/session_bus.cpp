// SPDX-License-Identifier: MIT
#include "app/session_bus.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace skitter {

void useNoSessionBusUnlessThereIsOne() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    // libdbus looks here before it would launch a bus: a socket of the user's own.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime.isEmpty() && stat((runtime + "/bus").constData(), &bus) == 0 &&
        S_ISSOCK(bus.st_mode) && bus.st_uid == getuid()) {
        return;
    }
    // libdbus 1.11 and later read "disabled:" as a bus that cannot be reached.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace skitter
