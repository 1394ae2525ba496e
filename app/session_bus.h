// SPDX-License-Identifier: MIT
#pragma once

namespace skitter {

// Where no session bus can be found, libdbus starts one when Qt asks for it: it runs
// `dbus-launch --autolaunch`, which on X11 leaves a dbus-daemon running after the game has
// ended. This tells libdbus (and so Qt) that there is no bus instead. A bus named by
// DBUS_SESSION_BUS_ADDRESS, or the user's own at $XDG_RUNTIME_DIR/bus, stays in use, and with
// it what it gives: accessibility and the desktop's platform theme. Call it before the
// application object exists.
void useNoSessionBusUnlessThereIsOne();

} // namespace skitter
