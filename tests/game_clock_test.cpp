// SPDX-License-Identifier: MIT
#include "game/game_clock.h"
#include "game_fixture.h"

#include <chrono>
#include <vector>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using Time = GameClock::Time;
using testing::emptyField;
using testing::isGameOver;

struct Tick {
    TimerId id;
    std::uint64_t count;
    Time at;
    bool operator==(const Tick&) const = default;
};

// Runs the ticks on the game the way the window does, and writes down each run with its time.
class Recorder : public GameClock::Runner {
  public:
    explicit Recorder(Frmskitter& g) : g_(g) {}
    const GameClock* clock = nullptr;
    std::vector<Tick> ticks;

    void runTicks(TimerId id, std::uint64_t count) override {
        ticks.push_back({id, count, clock->gameTime()});
        runTicksOf(g_, id, count);
    }

    [[nodiscard]] std::vector<Time> timesOf(TimerId id) const {
        std::vector<Time> times;
        for (const Tick& t : ticks) {
            if (t.id == id) times.push_back(t.at);
        }
        return times;
    }

  private:
    Frmskitter& g_;
};

// A game, its clock from time 0 and a recorder, with the input path the window takes: the
// ticks due first, then the handler, then the clock follows what the handler left.
struct Played {
    explicit Played(Frmskitter start) : g(std::move(start)), clock(g, 0ms), run(g) {
        run.clock = &clock;
    }
    void advanceTo(Time t) { clock.advanceTo(t, run); }
    // Advances as a window awake for every frame does; one long advance would be a stall.
    void playTo(Time t) {
        for (Time frame = clock.gameTime() + frame_interval; frame < t; frame += frame_interval)
            advanceTo(frame);
        advanceTo(t);
    }
    static constexpr Time frame_interval = Time(16'666'667);
    template <typename Handler> void input(Time t, Handler handler) {
        advanceTo(t);
        handler(g);
        clock.follow(t);
    }
    void keyDown(Time t, int16_t code) {
        input(t, [code](Frmskitter& f) { f.Pic1_KeyDown(code, 0); });
    }

    Frmskitter g;
    GameClock clock;
    Recorder run;
};

Frmskitter withTimers(bool second, bool motion, int motionMs) {
    Frmskitter g = emptyField();
    g.Tmr2.enabled = second;
    g.Tmr3.enabled = motion;
    g.Tmr3.interval_ms = motionMs;
    return g;
}

TEST(GameClock, TicksDueAtOneInstantRunChurnThenSecondThenMotion) {
    Played p(withTimers(true, true, 50));
    p.playTo(1000ms);
    ASSERT_GE(p.run.ticks.size(), 3u);
    const std::vector<Tick> last(p.run.ticks.end() - 3, p.run.ticks.end());
    // The churn ticks since the last advance run as one, ending at 1000 ms, before the others.
    EXPECT_EQ(last[0].id, TimerId::Tmr1);
    EXPECT_EQ(last[0].at, 1000ms);
    EXPECT_EQ(std::vector<Tick>(last.begin() + 1, last.end()),
              (std::vector<Tick>{{TimerId::Tmr2, 1, 1000ms}, {TimerId::Tmr3, 1, 1000ms}}));
    Time previous = 0ms;
    for (const Tick& t : p.run.ticks) {
        EXPECT_GE(t.at, previous);
        previous = t.at;
    }
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr1), 500u);
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr3), 20u);
}

TEST(GameClock, AMotionTickDueWhenTheSecondTickEndsTheGameNeverRuns) {
    Frmskitter g = withTimers(true, true, 50);
    g.visittime = 1;
    Played p(g);
    p.playTo(5000ms);
    ASSERT_TRUE(isGameOver(p.g));
    EXPECT_EQ(p.run.timesOf(TimerId::Tmr2), std::vector<Time>{1000ms});
    EXPECT_EQ(p.run.timesOf(TimerId::Tmr3).back(), 950ms) << "not the one due at 1000 ms";
    EXPECT_FALSE(p.clock.nextViewTick());
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr1), 2500u) << "the churn runs on";
}

TEST(GameClock, ANewIntervalRestartsTheCadenceAndTheSameOneDoesNot) {
    Frmskitter g = withTimers(true, true, 60);
    g.ballcount = 51; // the second tick at 1000 ms sets the pace to 50 ms, and again at 2000 ms
    g.launched.fill(0);
    Played p(g);
    p.playTo(2100ms);
    const std::vector<Time> motion = p.run.timesOf(TimerId::Tmr3);
    std::vector<Time> expected;
    for (Time t = 60ms; t < 1000ms; t += 60ms)
        expected.push_back(t);
    for (Time t = 1050ms; t <= 2100ms; t += 50ms)
        expected.push_back(t);
    EXPECT_EQ(motion, expected);
    EXPECT_EQ(p.clock.intervalMs(TimerId::Tmr3), 50);
}

TEST(GameClock, AKeyBetweenTwoTicksActsFromTheNextOne) {
    Played p(withTimers(false, true, 1));
    p.keyDown(Time(7500us), vk_right);
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr3), 7u);
    EXPECT_EQ(p.g.Imgpelaaja.left, 7080) << "the seven ticks before the key saw steer 0";
    p.advanceTo(8ms);
    EXPECT_EQ(p.g.Imgpelaaja.left, 7080 + 120);
}

TEST(GameClock, EveryMillisecondOfGameTimeHasItsMotionTick) {
    // However the advances fall, at 1 ms the motion tick runs 1000 times a second, none merged.
    Played p(withTimers(false, true, 1));
    for (Time t = 0ms; t <= 1000ms; t += Time(16'666'667))
        p.advanceTo(t);
    p.advanceTo(1000ms);
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr3), 1000u);
    for (const Tick& t : p.run.ticks) {
        if (t.id == TimerId::Tmr3) {
            EXPECT_EQ(t.count, 1u);
        }
    }
}

TEST(GameClock, ADayOfChurnIsExact) {
    Frmskitter g;
    Played p(g);
    p.advanceTo(24h);
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr1), 43'200'000u);
    RandomSource expected;
    float last = 0;
    for (int k = 0; k < 43'200'000; ++k)
        last = expected.next();
    EXPECT_EQ(p.g.rnd, expected);
    EXPECT_EQ(p.g.pick, static_cast<float>(static_cast<int>(last * 320.0)));
    EXPECT_FALSE(p.clock.nextViewTick()) << "nothing is due on the title screen";
}

TEST(GameClock, NothingButTheChurnIsDueOnTheTitlePausedAndGameOverScreens) {
    Played p{Frmskitter{}};
    EXPECT_FALSE(p.clock.nextViewTick());
    p.input(10ms, [](Frmskitter& f) { f.Cmdstart_Click(); });
    EXPECT_EQ(p.clock.nextViewTick(), Time(1010ms));
    p.keyDown(500ms, vk_f12);
    EXPECT_FALSE(p.clock.nextViewTick());
    p.keyDown(600ms, vk_f12);
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr2), Time(1110ms)) << "it keeps what was left";
    p.playTo(60s);
    ASSERT_TRUE(isGameOver(p.g));
    EXPECT_FALSE(p.clock.nextViewTick());
    EXPECT_TRUE(p.clock.nextDue(TimerId::Tmr1));
}

TEST(GameClock, AResumeGoesOnWithWhatWasLeftAndOtherEnablesWaitAFullInterval) {
    Played p{Frmskitter{}};
    p.input(0ms, [](Frmskitter& f) { f.Cmdstart_Click(); });
    // Paused in the first second, before the motion tick ever ran: it starts afresh at the resume.
    p.keyDown(300ms, vk_f12);
    p.keyDown(2000ms, vk_f12);
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr2), Time(2700ms));
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr3), Time(2060ms));
    p.advanceTo(2100ms);
    p.keyDown(Time(2100ms), vk_f12);
    p.keyDown(Time(5000ms), vk_f12);
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr3), Time(5020ms));
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr2), Time(5600ms));
}

TEST(GameClock, F12HeldDownStillLetsTheSecondTickCountDownAtHalfRate) {
    Played p{Frmskitter{}};
    p.input(0ms, [](Frmskitter& f) { f.Cmdstart_Click(); });
    // Key repeats every 33 ms for ten seconds: paused and running in turn.
    for (Time t = 33ms; t < 10s; t += 33ms)
        p.keyDown(t, vk_f12);
    p.advanceTo(10s);
    // 152 running spells of 33 ms: five seconds of game time.
    EXPECT_EQ(p.g.visittime, 25);
    EXPECT_EQ(p.g.score, 5);
}

TEST(GameClock, AStallIsNotMadeUpAsABurst) {
    Played p(withTimers(true, true, 60));
    p.playTo(500ms);
    const Frmskitter before = p.g;
    const std::size_t ticksBefore = p.run.ticks.size();
    p.advanceTo(3500ms); // stopped for three seconds
    std::vector<Tick> burst(p.run.ticks.begin() + static_cast<std::ptrdiff_t>(ticksBefore),
                            p.run.ticks.end());
    std::erase_if(burst, [](const Tick& t) { return t.id == TimerId::Tmr1; });
    EXPECT_EQ(burst, (std::vector<Tick>{{TimerId::Tmr3, 1, 3500ms}}));
    EXPECT_EQ(p.g.visittime, before.visittime) << "no second was counted down at once";
    EXPECT_EQ(p.clock.largestBurst(TimerId::Tmr3), 1u);
    // Both go on from there with their phase kept.
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr3), Time(3560ms));
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr2), Time(3960ms));
    EXPECT_EQ(p.clock.ticksRun(TimerId::Tmr1), 1750u) << "the churn keeps its count";
}

TEST(GameClock, ASecondTickStalledAloneGoesOnFromNow) {
    Played p(withTimers(true, false, 60));
    p.advanceTo(4200ms);
    EXPECT_EQ(p.run.timesOf(TimerId::Tmr2), std::vector<Time>{4200ms});
    EXPECT_EQ(p.clock.largestBurst(TimerId::Tmr2), 1u);
    EXPECT_EQ(p.clock.nextDue(TimerId::Tmr2), Time(5200ms));
    // A shorter delay is made up tick by tick, each at its own time.
    p.advanceTo(4400ms);
    EXPECT_EQ(p.run.timesOf(TimerId::Tmr3), (std::vector<Time>{4260ms, 4320ms, 4380ms}));
}

} // namespace
} // namespace skitter
