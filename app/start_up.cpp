// SPDX-License-Identifier: MIT
#include "app/start_up.h"

#include "app/session_bus.h"
#include "app/software_buffers.h"

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <thread>

namespace skitter {

namespace {
// Joins on its own at exit, should nobody have waited for it.
std::jthread font_configuration;
} // namespace

void setUpPlatform() {
    useNoSessionBusUnlessThereIsOne();
    keepBuffersInSoftware();
    // Reading fontconfig's configuration and caches takes a quarter of the time from the start
    // to the first frame (about 7 ms, measured), and Qt does it only at the first font, after it
    // has connected to the display: here both go at once. Qt's own call then finds the
    // configuration loaded.
    if (font_configuration.joinable()) return;
    font_configuration = std::jthread([] {
        // The ending signals are the event thread's to take.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        // fontconfig alone: nothing of Qt's may run before the application object exists.
        FcInit();
    });
}

void awaitFonts() {
    if (font_configuration.joinable()) font_configuration.join();
}

} // namespace skitter
