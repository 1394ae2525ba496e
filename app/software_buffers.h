// SPDX-License-Identifier: MIT
#pragma once

namespace skitter {

// Keeps Qt's Wayland backend from loading its client buffer integration for hardware
// rendering (EGL and the GPU driver: about 50 MB resident, measured) for a window that only
// ever paints in software into shared memory. Call before the QApplication is made; a choice
// already in the environment wins. Qt says once on Wayland that it loaded none.
void keepBuffersInSoftware();

} // namespace skitter
