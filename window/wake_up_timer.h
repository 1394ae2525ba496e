// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

namespace skitter {

// A one-shot wake-up on a kernel timerfd. Qt's precise timers spin through the last fraction of
// a millisecond before they fire (the event loop polls with a zero timeout until the deadline);
// a timerfd sleeps to the nanosecond and wakes the process once.
class WakeUpTimer : public QObject {
    Q_OBJECT
  public:
    explicit WakeUpTimer(QObject* parent = nullptr);
    ~WakeUpTimer() override;

    WakeUpTimer(const WakeUpTimer&) = delete;
    WakeUpTimer& operator=(const WakeUpTimer&) = delete;

    // Fires once, `after` from now (at once when it is not positive); replaces any earlier start.
    void start(std::chrono::nanoseconds after);
    void stop();

  signals:
    void timeout();

  private:
    void onReadable();
    void arm(std::chrono::nanoseconds after);

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

} // namespace skitter
