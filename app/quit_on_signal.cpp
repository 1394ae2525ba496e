// SPDX-License-Identifier: MIT
#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// Before the loop runs a signal ends the program; once it runs, the loop ends. The change is
// one exchange, so that a handler on another thread and the loop agree on which came first.
enum Stage : int { before_loop, in_loop, ending_early };
std::atomic<int> stage{before_loop};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler uses it");

// The file to remove on an early end. A handler on another thread may read it at any moment, so
// a new name is written whole into the buffer not in use, then published.
std::array<std::array<char, 4096>, 2> early_names{};
std::atomic<const char*> early_file{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler uses it");

void removeEarlyFile() {
    if (const char* path = early_file.load(); path != nullptr) ::unlink(path);
}

extern "C" void wakeTheLoop(int /*signal*/) {
    const int saved = errno;
    int expected = before_loop;
    if (stage.compare_exchange_strong(expected, ending_early)) {
        // unlink and _exit are safe in a handler.
        removeEarlyFile();
        _exit(0);
    }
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

void removeOnEarlyEnd(const std::string& path) {
    if (path.empty() || path.size() >= early_names[0].size()) {
        early_file.store(nullptr);
        return;
    }
    auto& name = early_names[early_file.load() == early_names[0].data() ? 1 : 0];
    name.fill('\0');
    std::memcpy(name.data(), path.data(), path.size());
    early_file.store(name.data());
}

void endBeforeTheLoop(int status) {
    removeEarlyFile();
    std::_Exit(status);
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

bool signalsQuitTheLoop() {
    int expected = before_loop;
    return stage.compare_exchange_strong(expected, in_loop) || expected == in_loop;
}

} // namespace skitter
