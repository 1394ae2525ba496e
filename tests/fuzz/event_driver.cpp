// SPDX-License-Identifier: MIT
// The core target's plain driver: see driver.h.
#include "driver.h"
#include "event_sequence.h"

int main(int argc, char** argv) {
    return skitter::fuzz::runDriver(argc, argv, "event_sequence_driver", skitter::fuzz::playEvents);
}
