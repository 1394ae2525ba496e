// SPDX-License-Identifier: MIT
// When the window wakes and paints: out of sight, after a key that shows nothing new, and on a
// screen whose refresh rate changes. On a fake time, with the platform's own events.
#include "window/game_window.h"
#include "window/wake_up_schedule.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using Id = GameWindow::TimerId;
using Time = GameWindow::Time;

// What the window has painted so far (its backing store on the offscreen platform), against
// the same state painted afresh.
void expectOnScreenMatchesAFullRepaint(GameWindow& w) {
    const auto* store = dynamic_cast<const QImage*>(w.backingStore()->paintDevice());
    ASSERT_NE(store, nullptr);
    const QImage painted = store->convertToFormat(QImage::Format_RGB32);
    const QImage full = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), full.size());
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x)
            ASSERT_EQ(painted.pixel(x, y), full.pixel(x, y)) << "at " << x << ", " << y;
    }
}

class Schedule : public ::testing::Test {
  protected:
    Schedule() : Schedule(std::make_shared<Time>(1h)) {}
    explicit Schedule(const std::shared_ptr<Time>& time)
        : time_(time), now(*time), w(nullptr, [time] { return *time; }) {}

    void SetUp() override {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_TRUE(probe(w).onScreen());
    }

    // Starts a game at `now`: the second tick is due a second on and announces the first ball,
    // which starts the motion tick at 60 ms.
    Time start() {
        QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
        EXPECT_TRUE(w.game().Pic1.enabled);
        return now;
    }

    // Wakes the window whenever it asks to be woken, up to `t`; returns the times it woke.
    std::vector<Time> followWakeUpsTo(Time t) {
        std::vector<Time> woke;
        while (probe(w).nextWakeUp() && *probe(w).nextWakeUp() <= t) {
            now = std::max(now, *probe(w).nextWakeUp());
            probe(w).wakeUp();
            woke.push_back(now);
        }
        now = t;
        return woke;
    }

    // Lets Qt deliver the paints the window asked for, and says whether any came.
    bool painted() {
        const int before = probe(w).framesPainted();
        QTest::qWait(20);
        return probe(w).framesPainted() > before;
    }

    void key(Qt::Key k, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(probe(w).keyPanel(), &event);
    }

    std::shared_ptr<Time> time_;
    Time& now;
    GameWindow w;
};

// --- Out of sight ---

// The ways a window goes out of sight and comes back.
struct Sight {
    const char* name;
    std::function<void(GameWindow&)> leave;
    std::function<void(GameWindow&)> comeBack;
};

void PrintTo(const Sight& sight, std::ostream* out) {
    *out << sight.name;
}

const Sight sights[] = {
    {"minimised", [](GameWindow& w) { w.showMinimized(); }, [](GameWindow& w) { w.showNormal(); }},
    {"hidden", [](GameWindow& w) { w.hide(); },
     [](GameWindow& w) {
         w.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
     }},
};

class OutOfSight : public Schedule, public ::testing::WithParamInterface<Sight> {};

INSTANTIATE_TEST_SUITE_P(Window, OutOfSight, ::testing::ValuesIn(sights),
                         [](const auto& sight) { return std::string(sight.param.name); });

TEST_P(OutOfSight, TheGameGoesOnInTimeWithoutAFrame) {
    const Time started = start();
    followWakeUpsTo(started + 100ms);
    ASSERT_TRUE(painted());
    GetParam().leave(w);
    ASSERT_FALSE(probe(w).onScreen());

    // The second tick at 1 s changes the status row and shows a marker; 15 motion ticks follow.
    Time last = now;
    for (const Time woke : followWakeUpsTo(started + 1900ms)) {
        EXPECT_GE(woke - last, wake_ups::unseen_interval) << "a wake-up out of sight";
        last = woke;
    }
    EXPECT_FALSE(painted());
    probe(w).wakeUp(); // as any event would: every tick due by now runs
    EXPECT_EQ(w.game().score, 1);
    // Every tick ran at its own game time: none was taken for a stall and put off.
    EXPECT_EQ(probe(w).clock().nextDue(Id::Tmr2), started + 2s);
    EXPECT_EQ(probe(w).clock().nextDue(Id::Tmr3), started + 1s + 16 * 60ms);

    GetParam().comeBack(w);
    EXPECT_TRUE(probe(w).onScreen());
    ASSERT_TRUE(QTest::qWaitFor([this] { return probe(w).framesPainted() > 0 && !painted(); }));
    expectOnScreenMatchesAFullRepaint(w);
}

TEST_P(OutOfSight, AGameEndsWhenItsVisitTimeRunsOut) {
    const Time started = start();
    probe(w).game().visittime = 1;
    probe(w).followGame();
    followWakeUpsTo(started + 100ms);
    GetParam().leave(w);

    const std::vector<Time> woke = followWakeUpsTo(started + 3s);
    EXPECT_TRUE(w.game().Cmdnew.visible) << "the game is over";
    ASSERT_FALSE(woke.empty());
    EXPECT_LE(woke.back(), started + 1s + wake_ups::unseen_interval) << "and on time";
    EXPECT_FALSE(probe(w).nextWakeUp()) << "the game-over screen wakes nothing";

    GetParam().comeBack(w);
    ASSERT_TRUE(QTest::qWaitFor([this] { return probe(w).framesPainted() > 0 && !painted(); }));
    expectOnScreenMatchesAFullRepaint(w);
}

// --- No frame slot lost ---

TEST_F(Schedule, AKeyThatShowsNothingNewDoesNotHoldBackTheNextTicksFrame) {
    const Time started = start();
    key(Qt::Key_Right); // held: the player moves at every motion tick
    followWakeUpsTo(started + 1180ms);
    ASSERT_TRUE(painted()) << "the motion tick at 1180 ms moved the player";

    now = started + 1230ms; // 10 ms before the next motion tick
    key(Qt::Key_Up);
    ASSERT_TRUE(probe(w).nextWakeUp());
    EXPECT_EQ(*probe(w).nextWakeUp(), now) << "a key is shown in the next free frame slot";
    probe(w).wakeUp();
    EXPECT_FALSE(painted()) << "a key-down only sets the direction";
    ASSERT_TRUE(probe(w).nextWakeUp());
    EXPECT_EQ(*probe(w).nextWakeUp(), started + 1240ms) << "the motion tick's own due time";

    const float top = w.game().Imgpelaaja.top;
    now = *probe(w).nextWakeUp();
    probe(w).wakeUp();
    EXPECT_EQ(w.game().Imgpelaaja.top, top - 120);
    EXPECT_TRUE(painted());
}

TEST_F(Schedule, ASecondTickJustBeforeAMotionTickWaitsToShareItsFrame) {
    const Time started = start();
    followWakeUpsTo(started + 1945ms);
    // The motion tick afresh from now: due at 2005 ms, 5 ms after the second tick.
    probe(w).game().Tmr3.enabled = false;
    probe(w).followGame();
    probe(w).game().Tmr3.enabled = true;
    probe(w).followGame();
    probe(w).wakeUp(); // the frame the probe's change asks for, which finds nothing new
    ASSERT_EQ(probe(w).clock().nextDue(Id::Tmr2), started + 2s);
    ASSERT_EQ(probe(w).clock().nextDue(Id::Tmr3), started + 2005ms);
    ASSERT_TRUE(probe(w).nextWakeUp());
    EXPECT_EQ(*probe(w).nextWakeUp(), started + 2005ms) << "one wake-up and one frame for both";

    const auto motion = probe(w).clock().ticksRun(Id::Tmr3);
    now = *probe(w).nextWakeUp();
    probe(w).wakeUp();
    EXPECT_EQ(w.game().score, 2) << "the second tick ran, at its own game time";
    EXPECT_EQ(probe(w).clock().ticksRun(Id::Tmr3), motion + 1);
    EXPECT_EQ(probe(w).clock().nextDue(Id::Tmr2), started + 3s);
}

// --- The frame cap follows the screen ---

TEST_F(Schedule, TheFrameCapFollowsTheRefreshRate) {
    QScreen* screen = w.windowHandle()->screen();
    const qreal rate = screen->refreshRate();
    const auto setRate = [screen](qreal hz) {
        QWindowSystemInterface::handleScreenRefreshRateChange(screen, hz);
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    for (const qreal hz : {120.0, 75.0, 0.0}) {
        setRate(hz);
        // A screen that reports no rate is taken as 60 Hz.
        const double expected = std::ceil(1e9 / (hz > 1 ? hz : 60.0));
        EXPECT_EQ(probe(w).frameInterval().count(), static_cast<std::int64_t>(expected))
            << hz << " Hz";
    }
    setRate(rate);

    // At full pace the wake-ups come one frame of the new rate apart.
    setRate(120);
    start();
    probe(w).game().Tmr3.enabled = true;
    probe(w).game().Tmr3.interval_ms = 1;
    probe(w).game().Imgpallo[0] = {7200, 4800, true};
    probe(w).game().balldir[0] = 2;
    probe(w).followGame();
    now += 100ms;
    probe(w).wakeUp();
    ASSERT_TRUE(probe(w).nextWakeUp());
    EXPECT_EQ(*probe(w).nextWakeUp() - now, probe(w).frameInterval());
    setRate(rate);
}

} // namespace
} // namespace skitter
