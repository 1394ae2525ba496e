// SPDX-License-Identifier: MIT
// The checks that the fuzzer and the long-run test rely on must catch what they claim to:
// each case breaks one invariant of a game in play and expects the watcher to say so.
#include "game_fixture.h"
#include "invariants.h"

#include <gmock/gmock.h>

#include <functional>

namespace skitter {
namespace {

using invariants::Event;

struct Breakage {
    const char* name;
    Event event;
    std::function<void(Frmskitter&)> breakIt;
    const char* expected; // a piece of the message
};

class Invariants : public ::testing::TestWithParam<Breakage> {};

// A game a few seconds in: two balls out, one waiting, the player walking.
Frmskitter gameInPlay() {
    Frmskitter g = testing::startedGame(5, 5);
    for (int s = 0; s < 3; ++s)
        g.Tmr2_Timer();
    g.Pic1_KeyDown(vk_right, 0);
    g.Tmr3_Timer();
    return g;
}

TEST(InvariantsHold, ThroughAGameInPlay) {
    Frmskitter g = gameInPlay();
    EXPECT_EQ(invariants::checkState(g), "");
    invariants::Watcher watcher(g);
    g.Tmr3_Timer();
    EXPECT_EQ(watcher.after(Event::Motion, g), "");
    g.Tmr1_Timer();
    EXPECT_EQ(watcher.after(Event::Churn, g), "");
}

TEST_P(Invariants, ABrokenOneIsReported) {
    Frmskitter g = gameInPlay();
    invariants::Watcher watcher(g);
    GetParam().breakIt(g);
    EXPECT_THAT(watcher.after(GetParam().event, g), ::testing::HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, Invariants,
    ::testing::Values(
        Breakage{"BallOffTheGrid", Event::Motion, [](Frmskitter& g) { g.Imgpallo[0].left += 60; },
                 "off the grid"},
        Breakage{"PlayerOutOfRange", Event::Motion,
                 [](Frmskitter& g) { g.Imgpelaaja.left = 13920; }, "player outside"},
        Breakage{"TwoMarkers", Event::Second,
                 [](Frmskitter& g) {
                     for (Sprite& marker : g.Imgnuoli)
                         marker.visible = true;
                 },
                 "marker"},
        Breakage{"BallcountOff", Event::Second, [](Frmskitter& g) { ++g.ballcount; }, "ballcount"},
        Breakage{"StaleLabel", Event::Second, [](Frmskitter& g) { g.score += 1; }, "label shows"},
        Breakage{"PaceOff", Event::Second, [](Frmskitter& g) { g.Tmr3.interval_ms = 10; },
                 "motion interval"},
        Breakage{"TimerRunsWhilePaused", Event::KeyDown,
                 [](Frmskitter& g) {
                     g.Pic1_KeyDown(vk_f12, 0);
                     g.Tmr3.enabled = true;
                 },
                 "while paused"},
        Breakage{"ChurnMovesABall", Event::Churn,
                 [](Frmskitter& g) {
                     g.Tmr1_Timer();
                     g.Imgpelaaja.left += 120;
                 },
                 "changed more than the random stream"},
        Breakage{"ScoreFalls", Event::Second,
                 [](Frmskitter& g) {
                     g.score = 0;
                     g.Lblscore2.caption = numberText(0);
                 },
                 "score fell"},
        Breakage{"KeyEndsTheGame", Event::KeyDown, [](Frmskitter& g) { g.peliloppu(); },
                 "changed the phase"}),
    [](const ::testing::TestParamInfo<Breakage>& param) { return param.param.name; });

} // namespace
} // namespace skitter
