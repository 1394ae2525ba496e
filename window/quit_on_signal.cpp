// SPDX-License-Identifier: MIT
#include "window/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace skitter {

namespace {

// The write end of a pipe whose read end the event loop watches: a handler may do next to
// nothing, so it only wakes the loop, which quits in its own time.
int wake_fd = -1;

extern "C" void wakeTheLoop(int /*signal*/) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_fd, &byte, 1);
    errno = saved;
}

} // namespace

void quitOnSignals() {
    std::array<int, 2> fds{-1, -1};
    if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("skitterblaster: no pipe for signals; SIGTERM, SIGINT and SIGHUP end the "
                 "program at once");
        return;
    }
    wake_fd = fds[1];
    auto* notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [read_fd = fds[0]] {
        std::array<char, 16> drained{};
        while (read(read_fd, drained.data(), drained.size()) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction action {};
    action.sa_handler = wakeTheLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace skitter
