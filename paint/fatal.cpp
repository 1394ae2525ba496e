// SPDX-License-Identifier: MIT
#include "paint/fatal.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace skitter {

namespace {

std::array<std::atomic<void (*)() noexcept>, 4> last_words_list{};

bool onEventThread() noexcept {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

void atFatal(void (*last_words)() noexcept) {
    for (auto& slot : last_words_list) {
        void (*empty)() noexcept = nullptr;
        if (slot.compare_exchange_strong(empty, last_words)) return;
    }
}

void fatal(const QString& what) noexcept {
    // Asked before anything is said: nothing may follow the line.
    const bool event_thread = onEventThread();
    try {
        std::fprintf(stderr, "skitterblaster: %s\n", what.toLocal8Bit().constData());
    } catch (...) {
        // No memory even for the message: the status still says it failed.
        std::fputs("skitterblaster: a fatal fault\n", stderr);
    }
    if (event_thread) {
        // Newest first, as atexit() runs its functions.
        for (std::size_t k = last_words_list.size(); k-- > 0;) {
            if (auto* words = last_words_list[k].exchange(nullptr)) words();
        }
    }
    // Not exit(): this runs inside Qt's event handling, and the destructors of static objects
    // would run while the application is still alive.
    std::_Exit(1);
}

} // namespace skitter
