// SPDX-License-Identifier: MIT
// libFuzzer's entry for the window: each input is one program run's sequence of Qt events.
#include "window_application.h"
#include "window_sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The leaks of libraries that the window's QApplication keeps for the life of the process, no
// frame of ours on their stacks: fontconfig's pattern cache, filled when Qt's font database
// first looks a face up, and the block libdbus allocates when Qt connects to the session bus.
// Here, so that the plain command runs clean; every other leak is ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

// And without the list of the suppressions used at every exit.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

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
