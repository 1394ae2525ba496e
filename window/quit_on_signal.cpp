// SPDX-License-Identifier: MIT
#include "window/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace skitter {

namespace {

constexpr std::array<int, 3> ending_signals{SIGTERM, SIGINT, SIGHUP};

// The pipe whose read end the event loop watches: a handler may do next to nothing, so it only
// wakes the loop, which quits in its own time.
std::array<int, 2> wake_fds{-1, -1};
// Which of ending_signals were caught here (not ignored from the start).
std::array<volatile sig_atomic_t, 3> caught{};

extern "C" void wakeTheLoop(int /*signal*/) {
    const int saved = errno;
    // Only sigaction and write here: both are safe in a handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t k = 0; k < ending_signals.size(); ++k) {
        if (caught[k] != 0) sigaction(ending_signals[k], &fallback, nullptr);
    }
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_fds[1], &byte, 1);
    errno = saved;
}

} // namespace

void catchEndingSignals() {
    if (pipe2(wake_fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fputs("skitterblaster: no pipe for signals; SIGTERM, SIGINT and SIGHUP end the "
                   "program at once\n",
                   stderr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = wakeTheLoop;
    // One ending signal at a time: the handler of the first puts the defaults back undisturbed.
    sigemptyset(&action.sa_mask);
    for (const int signal : ending_signals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < ending_signals.size(); ++k) {
        struct sigaction before {};
        if (sigaction(ending_signals[k], nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        caught[k] = 1;
        sigaction(ending_signals[k], &action, nullptr);
    }
}

void quitOnCaughtSignals() {
    if (wake_fds[0] < 0) return;
    auto* notifier =
        new QSocketNotifier(wake_fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        std::array<char, 16> drained{};
        while (read(wake_fds[0], drained.data(), drained.size()) > 0) {
        }
        QCoreApplication::quit();
    });
}

} // namespace skitter
