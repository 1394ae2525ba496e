#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace skitter {

// One periodic timer on a kernel timerfd, watched from the Qt main thread. QTimer rounds every
// wait up to a whole millisecond and so misses ticks at 1 ms; the kernel keeps an absolute
// cadence and counts the periods that passed while the event loop was busy.
class TickSource : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void()>;

    explicit TickSource(Handler onTick, QObject* parent = nullptr); // starts disarmed
    ~TickSource() override;

    TickSource(const TickSource&) = delete;
    TickSource& operator=(const TickSource&) = delete;

    // Brings the source in line with a timer model: arms with the interval when enabled, disarms
    // when disabled. Re-arms (restarting the cadence from now) only when the enabled flag turns
    // on or the interval changes while enabled; the same state again is a no-op, so a running
    // cadence is not disturbed. Intervals below 1 ms count as 1 ms.
    void apply(bool enabled, int intervalMs);

    [[nodiscard]] bool armed() const { return armed_; }
    [[nodiscard]] int intervalMs() const { return interval_ms_; }

    // Wake-ups that ran the handler at least once; with the handler's run count this shows how
    // much catching up the source did.
    [[nodiscard]] std::uint64_t wakeUps() const { return wake_ups_; }

    static constexpr int max_catch_up = 5; // most handler runs per wake-up after a stall

  private:
    void onReadable();
    void setTimer(int intervalMs); // 0 disarms

    Handler on_tick_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool armed_ = false;
    int interval_ms_ = 0;
    bool running_ = false;
    // Bumped whenever the cadence is restarted or stopped, so a catch-up that belongs to the old
    // cadence stops there.
    std::uint64_t generation_ = 0;
    std::uint64_t wake_ups_ = 0;
};

} // namespace skitter
