// SPDX-License-Identifier: MIT
// libFuzzer's entry for the window: each input is one program run's sequence of Qt events.
#include "window_application.h"
#include "window_sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
    // libFuzzer ends the process with exit(): the application is never taken apart.
    static auto* const application = new skitter::fuzz::WindowApplication((*argv)[0]);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Aborting makes libFuzzer keep the input as a finding.
    if (!skitter::fuzz::playWindowEvents(data, size).held) std::abort();
    return 0;
}
