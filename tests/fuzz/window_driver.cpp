// SPDX-License-Identifier: MIT
// The window target's plain driver: see driver.h.
#include "driver.h"
#include "window_application.h"
#include "window_sequence.h"

int main(int argc, char** argv) {
    const skitter::fuzz::WindowApplication application(argv[0]);
    return skitter::fuzz::runDriver(argc, argv, "window_sequence_driver",
                                    skitter::fuzz::playWindowEvents);
}
