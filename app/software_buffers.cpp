// SPDX-License-Identifier: MIT
#include "app/software_buffers.h"

#include <QByteArray>
#include <QtGlobal>

namespace skitter {

void keepBuffersInSoftware() {
    // No integration goes by this name: Qt falls back to shared-memory buffers, which is all
    // the backing store of a widget window uses. Off Wayland nothing reads the variable.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", QByteArrayLiteral("none"));
}

} // namespace skitter
