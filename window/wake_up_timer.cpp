// SPDX-License-Identifier: MIT
#include "window/wake_up_timer.h"

#include "paint/fatal.h"

#include <QSocketNotifier>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace skitter {

namespace {

QString errorText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

WakeUpTimer::WakeUpTimer(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Without it the game would never move: fail at once, and say why.
    if (fd_ < 0) fatal(QStringLiteral("cannot make the wake-up timer: ") + errorText());
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WakeUpTimer::onReadable);
}

WakeUpTimer::~WakeUpTimer() {
    // The notifier must let go of the fd before it is closed.
    delete notifier_;
    ::close(fd_);
}

void WakeUpTimer::start(std::chrono::nanoseconds after) {
    // A zero it_value would disarm: the soonest a timerfd can fire is one nanosecond on.
    arm(std::max(after, std::chrono::nanoseconds(1)));
    active_ = true;
}

void WakeUpTimer::stop() {
    if (!active_) return;
    arm(std::chrono::nanoseconds::zero());
    active_ = false;
}

// Not const: arming changes the kernel's timer behind the descriptor, if no byte of this object.
// NOLINTNEXTLINE(readability-make-member-function-const)
void WakeUpTimer::arm(std::chrono::nanoseconds after) {
    itimerspec timing{};
    timing.it_value.tv_sec = static_cast<time_t>(after.count() / 1'000'000'000);
    timing.it_value.tv_nsec = static_cast<long>(after.count() % 1'000'000'000);
    // Re-arming also clears an expiry not yet read, so a stopped wake-up never arrives late.
    if (::timerfd_settime(fd_, 0, &timing, nullptr) != 0)
        fatal(QStringLiteral("cannot set the wake-up timer: ") + errorText());
}

void WakeUpTimer::onReadable() {
    std::uint64_t expirations = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd_, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    // Nothing to read: stopped or re-armed since the poll saw it readable.
    if (got < 0 || expirations == 0 || !active_) return;
    active_ = false;
    emit timeout();
}

} // namespace skitter
