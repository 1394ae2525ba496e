#include "window/tick_source.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace skitter {

TickSource::TickSource(Handler onTick, QObject* parent)
    : QObject(parent), on_tick_(std::move(onTick)) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The game has no other clock: without this it cannot run at all.
    if (fd_ < 0) qFatal("timerfd_create failed: %s", std::strerror(errno));
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TickSource::onReadable);
}

TickSource::~TickSource() {
    // The notifier must let go of the fd before it is closed.
    delete notifier_;
    ::close(fd_);
}

void TickSource::apply(bool enabled, int intervalMs) {
    const int interval = std::max(intervalMs, 1);
    if (!enabled) {
        interval_ms_ = interval;
        if (armed_) {
            armed_ = false;
            setTimer(0);
        }
        return;
    }
    if (armed_ && interval == interval_ms_) return;
    interval_ms_ = interval;
    armed_ = true;
    setTimer(interval);
}

void TickSource::setTimer(int intervalMs) {
    itimerspec timing{};
    timing.it_interval.tv_sec = intervalMs / 1000;
    timing.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1'000'000L;
    timing.it_value = timing.it_interval;
    // A zero it_value disarms and also clears the expirations counted so far, so a period that
    // fell due before a disable can never reach the handler.
    if (::timerfd_settime(fd_, 0, &timing, nullptr) != 0)
        qFatal("timerfd_settime(%d ms) failed: %s", intervalMs, std::strerror(errno));
    ++generation_;
}

void TickSource::onReadable() {
    if (running_) {
        // A handler spun an event loop. Leave the expirations in the kernel and stop watching
        // until the outer run is done; otherwise the readable fd would keep waking the nested
        // loop.
        notifier_->setEnabled(false);
        return;
    }

    std::uint64_t expirations = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd_, &expirations, sizeof expirations);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Emptied or disarmed since the poll, e.g. by another source's handler in this pass.
        if (errno == EAGAIN) return;
        qFatal("reading the timerfd failed: %s", std::strerror(errno));
    }
    if (!armed_ || expirations == 0) return;

    // After a stall only a few periods are made up; the rest are dropped so play does not jump.
    const auto runs = std::min(expirations, static_cast<std::uint64_t>(max_catch_up));
    const std::uint64_t generation = generation_;
    ++wake_ups_;
    running_ = true;
    for (std::uint64_t i = 0; i < runs; ++i) {
        // The handler may have stopped or restarted this very timer (game over, a new pace).
        if (!armed_ || generation_ != generation) break;
        on_tick_();
    }
    running_ = false;
    if (!notifier_->isEnabled()) notifier_->setEnabled(true);
}

} // namespace skitter
