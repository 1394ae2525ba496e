// SPDX-License-Identifier: MIT
// The game's timers as the window runs them: on the game clock, stopped for good when a
// handler stops them, woken no more often than the display and not at all when nothing runs.
#include "window/wake_up_timer.h"
#include "window_fixture.h"

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>

namespace skitter {
namespace {

class GameTimers : public WindowFixture {};

TEST_F(GameTimers, TimersStoppedByAHandlerNeverFireAgain) {
    start();
    probe(w).fireTimer(Id::Tmr2);
    probe(w).fireTimer(Id::Tmr3);
    runOutTheVisitTime();
    EXPECT_FALSE(running(Id::Tmr2));
    EXPECT_FALSE(running(Id::Tmr3));
    EXPECT_TRUE(running(Id::Tmr1)) << "the churn tick runs on";
    const Frmskitter over = withoutChurn(w.game());
    QTest::qWait(50);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

TEST_F(GameTimers, PaceChangesReachTheMotionTimer) {
    start();
    probe(w).fireTimer(Id::Tmr2);
    EXPECT_EQ(probe(w).clock().intervalMs(Id::Tmr3), 60);
    runOutTheVisitTime();
    press(Qt::Key_Space);
    EXPECT_EQ(probe(w).clock().intervalMs(Id::Tmr3), 60);
}

// --- The game clock through the window, on a fake time ---

using namespace std::chrono_literals;
using Time = GameWindow::Time;

class GameClockOnFakeTime : public WindowFixture {
  protected:
    // The time lives apart from the fixture: the window reads it while the fixture is still
    // being built.
    GameClockOnFakeTime() : GameClockOnFakeTime(std::make_shared<Time>(1h)) {} // any start will do
    explicit GameClockOnFakeTime(const std::shared_ptr<Time>& time)
        : WindowFixture([time] { return *time; }), time_(time), now(*time) {}

    // Wakes the window for every frame up to `t`, as the display would.
    void playTo(Time t) {
        while (now + 16ms < t) {
            now += 16ms;
            probe(w).wakeUp();
        }
        now = t;
        probe(w).wakeUp();
    }

    std::shared_ptr<Time> time_;
    Time& now;
};

TEST_F(GameClockOnFakeTime, AKeyBetweenTwoMotionTicksActsFromTheNextOne) {
    const Time started = now;
    start();
    probe(w).fireTimer(Id::Tmr2); // announces the first ball and starts the motion tick
    probe(w).game().Tmr3.interval_ms = 1;
    probe(w).followGame();
    const auto before = probe(w).clock().ticksRun(Id::Tmr3);
    now = started + 7500us;
    QTest::keyPress(w.focusWidget(), Qt::Key_Right);
    EXPECT_EQ(probe(w).clock().ticksRun(Id::Tmr3) - before, 7u);
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080) << "the ticks before the key saw the player still";
    now += 1ms;
    probe(w).wakeUp();
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080 + 120);
}

TEST_F(GameClockOnFakeTime, NothingWakesTheTitlePausedOrGameOverScreen) {
    EXPECT_FALSE(probe(w).nextWakeUp());
    start();
    ASSERT_TRUE(probe(w).nextWakeUp()) << "the play screen is painted, the second tick is due";
    playTo(now + 1500ms);
    press(Qt::Key_F12);
    playTo(now + 100ms); // the one paint of "Paused!"
    EXPECT_FALSE(probe(w).nextWakeUp());
    const Frmskitter paused = withoutChurn(w.game());
    QTest::keyPress(w.focusWidget(), Qt::Key_Left); // held while paused: nothing moves
    EXPECT_EQ(w.game().steer, 3);
    playTo(now + 500ms);
    EXPECT_EQ(withoutChurn(w.game()).Imgpelaaja, paused.Imgpelaaja);
    QTest::keyRelease(w.focusWidget(), Qt::Key_Left);
    press(Qt::Key_F12);
    EXPECT_TRUE(probe(w).nextWakeUp());
    runOutTheVisitTime();
    playTo(now + 100ms);
    EXPECT_FALSE(probe(w).nextWakeUp());
}

TEST_F(GameClockOnFakeTime, AtFullPaceTheWindowWakesOncePerFrameNotPerTick) {
    start();
    probe(w).fireTimer(Id::Tmr2);
    probe(w).game().Tmr3.interval_ms = 1;
    probe(w).followGame();
    probe(w).wakeUp();
    const auto before = probe(w).clock().ticksRun(Id::Tmr3);
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_TRUE(probe(w).nextWakeUp());
        EXPECT_GE(*probe(w).nextWakeUp() - now, 16ms) << "never sooner than a frame after the last";
        now = *probe(w).nextWakeUp();
        probe(w).wakeUp();
        if (!w.game().Pic1.enabled) break; // a ball may end the game early
    }
    if (w.game().Pic1.enabled) {
        const auto ran = probe(w).clock().ticksRun(Id::Tmr3) - before;
        EXPECT_GE(ran, 30u * 16u);
        EXPECT_LE(ran, 30u * 17u + 1u);
    }
}

TEST_F(GameClockOnFakeTime, AfterAStallPlayGoesOnWithoutABurst) {
    start();
    probe(w).fireTimer(Id::Tmr2); // the motion tick runs
    playTo(now + 500ms);
    const auto second = probe(w).clock().ticksRun(Id::Tmr2);
    const auto motion = probe(w).clock().ticksRun(Id::Tmr3);
    const int16_t visittime = w.game().visittime;
    now += 3s; // stopped, say by SIGSTOP, then continued
    probe(w).wakeUp();
    EXPECT_EQ(probe(w).clock().ticksRun(Id::Tmr2), second);
    EXPECT_LE(probe(w).clock().ticksRun(Id::Tmr3) - motion, 1u);
    EXPECT_EQ(w.game().visittime, visittime);
}

TEST_F(GameClockOnFakeTime, AMotionTickAlreadyDueWhenTheGameEndsNeverRuns) {
    const Time started = now;
    start();
    probe(w).fireTimer(Id::Tmr2); // the motion tick is due every 60 ms from here, no ball flies yet
    probe(w).game().visittime = 1; // one second of visit time left
    probe(w).followGame();
    playTo(started + 950ms);
    const auto before = probe(w).clock().ticksRun(Id::Tmr3);
    // One late wake-up finds the second tick due at 1000 ms and a motion tick at 1020 ms.
    now = started + 1050ms;
    probe(w).wakeUp();
    ASSERT_FALSE(w.game().Pic1.enabled);
    EXPECT_EQ(probe(w).clock().ticksRun(Id::Tmr3) - before, 1u) << "960 ms ran, 1020 ms never";
    const Frmskitter over = withoutChurn(w.game());
    playTo(now + 5s);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

// --- The wake-up timer itself ---

// Makes a wake-up timer in a process that has used up its descriptors, as one that leaks them
// would.
void makeATimerWithNoDescriptorLeft() {
    const rlimit few{.rlim_cur = 64, .rlim_max = 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    const WakeUpTimer timer;
}

TEST(WakeUpTimer, WithoutADescriptorLeftTheProgramEndsWithOneLineAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(makeATimerWithNoDescriptorLeft(), ::testing::ExitedWithCode(1),
                "(^|\n)skitterblaster: cannot make the wake-up timer: [^\n]+\n$");
}

} // namespace
} // namespace skitter
