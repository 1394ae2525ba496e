// SPDX-License-Identifier: MIT
// libFuzzer's entry for the game core: each input is one program run's sequence of events.
#include "event_sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Aborting makes libFuzzer keep the input as a finding.
    if (!skitter::fuzz::playEvents(data, size).held) std::abort();
    return 0;
}
