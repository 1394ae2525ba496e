// SPDX-License-Identifier: MIT
#include "game_fixture.h"

#include <algorithm>

namespace skitter {
namespace {

using testing::drawing;
using testing::startedGame;

// Calls the second tick by hand, mostly with scripted random values, so that the ball, slot and
// cell it picks are known beforehand. nextBallDraws() lists the values in the order the tick takes
// them, and the tests then check markers, balls, labels and timers. A launch takes two ticks: one
// shows a marker for a waiting ball, the next sends that ball off and announces another. Tests
// that queue nothing for a tick check only what does not depend on the draw.
int visibleMarkers(const Frmskitter& g) {
    return static_cast<int>(std::count_if(g.Imgnuoli.begin(), g.Imgnuoli.end(),
                                          [](const Sprite& m) { return m.visible; }));
}

// Values for one next-ball step: the ball draws, the slot, then (column, row) pairs.
std::vector<float> nextBallDraws(std::vector<int> balls, int slot,
                                 std::vector<std::pair<int, int>> cells) {
    // Give more than one ball or cell only if all but the last will be refused. Otherwise a
    // surplus value is taken by the next kind of draw, a ball's for the slot, say.
    std::vector<float> values;
    for (int b : balls)
        values.push_back(drawing(b, 320));
    values.push_back(drawing(slot, 8));
    for (auto [col, row] : cells) {
        values.push_back(drawing(col, 110));
        values.push_back(drawing(row, 52));
    }
    return values;
}

TEST(SecondTick, FirstTickAnnouncesAndStartsTheMotion) {
    Frmskitter g = startedGame();
    g.rnd.script(nextBallDraws({17}, 4, {{10, 20}}));
    g.Tmr2_Timer();
    EXPECT_EQ(g.ballcount, 0);
    EXPECT_EQ(visibleMarkers(g), 1);
    // Spawn cells start at 600, 1920 and lie 120 apart, so column 10, row 20 is at 1800, 4320.
    EXPECT_EQ(g.Imgnuoli[4], (Sprite{600 + 1200, 1920 + 2400, true}));
    EXPECT_EQ(g.slotball[4], 17);
    // While the ball waits its code equals the slot number; the launch makes it one more, 5 for
    // slot 4.
    EXPECT_EQ(g.balldir[17], 4);
    EXPECT_FALSE(g.Imgpallo[17].visible);
    EXPECT_TRUE(g.Tmr3.enabled);
    EXPECT_EQ(g.Tmr3.interval_ms, 60);
    EXPECT_EQ(g.Lblvat2, (Label{" 29", true}));
    EXPECT_EQ(g.Lblscore2, (Label{" 1", true}));
    EXPECT_EQ(g.Lblballs2.caption, " 0");
}

TEST(SecondTick, LaunchesTheWaitingBallOnItsMarkerWithTheMarkersDirection) {
    Frmskitter g = startedGame();
    g.rnd.script(nextBallDraws({17}, 4, {{10, 20}}));
    g.Tmr2_Timer();
    g.Imgpallo[17].left = 9000; // it moved unseen while it waited
    g.rnd.script(nextBallDraws({3}, 4, {{0, 0}}));
    g.Tmr2_Timer();
    // This is where the marker stood before the tick, not the 9000 set above.
    EXPECT_EQ(g.Imgpallo[17], (Sprite{1800, 4320, true}));
    EXPECT_EQ(g.balldir[17], 5) << "slot 4 flies south";
    EXPECT_EQ(g.launched[17], 1);
    EXPECT_EQ(g.ballcount, 1);
    EXPECT_EQ(g.Lblballs2, (Label{" 1", true}));
    EXPECT_EQ(g.Imgnuoli[4], (Sprite{600, 1920, true})) << "the same slot again moves its marker";
    EXPECT_EQ(g.slotball[4], 3);
}

struct PaceCase {
    int16_t launchedBefore;
    int expectedInterval;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// PaceCase.
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.launchedBefore << " launched";
}

class Pace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pace, IntervalFollowsTheLaunchedCount) {
    const PaceCase c = GetParam();
    Frmskitter g = startedGame();
    // Only the counter is set and launched stays empty, which is enough because the pace goes by
    // the count.
    g.ballcount = c.launchedBefore;
    g.Tmr3.interval_ms = 60;
    g.Tmr2_Timer(); // no marker shown: nothing launches, the count stays
    EXPECT_EQ(g.Tmr3.interval_ms, c.expectedInterval) << c.launchedBefore << " balls";
}

// The limits at 50, 100 and 300 are tried from both sides.
INSTANTIATE_TEST_SUITE_P(Table, Pace,
                         ::testing::Values(PaceCase{0, 60}, PaceCase{50, 60}, PaceCase{51, 50},
                                           PaceCase{100, 50}, PaceCase{101, 40}, PaceCase{151, 30},
                                           PaceCase{160, 30}, PaceCase{201, 20}, PaceCase{251, 10},
                                           PaceCase{300, 10}, PaceCase{301, 1}));

TEST(NextBall, DrawsAgainForALaunchedBallAndARejectedCell) {
    Frmskitter g = startedGame();
    g.launched[5] = 1;
    // Player at 7080, 4920 covers the spawn cell of column 54, row 25.
    g.rnd.script(nextBallDraws({5, 7}, 3, {{54, 25}, {0, 0}}));
    g.Tmr2_Timer();
    // Nothing left over shows that the launched ball 5 and the covered cell were both drawn and
    // refused.
    EXPECT_EQ(g.rnd.scriptedLeft(), 0u);
    EXPECT_EQ(g.nextball, 7);
    EXPECT_EQ(g.pick, 7);
    EXPECT_EQ(g.balldir[7], 3);
    EXPECT_EQ(g.balldir[5], 0);
    EXPECT_EQ(g.slotball[3], 7);
    EXPECT_EQ(g.Imgnuoli[3], (Sprite{600, 1920, true}));
}

struct CellCase {
    int dcol;
    int drow;
    bool rejected;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << "cell " << c.dcol << "," << c.drow;
}

class SpawnCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(SpawnCell, TheFourCellsUnderThePlayerAreRejected) {
    const CellCase c = GetParam();
    Frmskitter g = startedGame();
    // The second cell is used only if the first is refused, so a marker at 600, 1920 means a
    // rejection.
    g.rnd.script(nextBallDraws({0}, 0, {{54 + c.dcol, 25 + c.drow}, {0, 0}}));
    g.Tmr2_Timer();
    const Sprite expected = c.rejected ? Sprite{600, 1920, true}
                                       : Sprite{static_cast<float>(7080 + 120 * c.dcol),
                                                static_cast<float>(4920 + 120 * c.drow), true};
    EXPECT_EQ(g.Imgnuoli[0], expected) << c.dcol << ", " << c.drow;
}

// Offsets 0 and 1 are refused along both axes, -1 and 2 accepted. An offset of 2, 0 puts the
// marker at 7320, 4920.
INSTANTIATE_TEST_SUITE_P(AroundThePlayer, SpawnCell,
                         ::testing::Values(CellCase{0, 0, true}, CellCase{1, 0, true},
                                           CellCase{1, 1, true}, CellCase{0, 1, true},
                                           CellCase{-1, 0, false}, CellCase{0, -1, false},
                                           CellCase{2, 0, false}, CellCase{0, 2, false}));

TEST(NextBall, KeepsARunningMotionTimerAsItIs) {
    Frmskitter g = startedGame();
    // With no balls out, a motion timer started afresh would get 60 ms, so 30 shows that it was
    // left alone.
    g.Tmr3 = {true, 30};
    g.Tmr2_Timer();
    EXPECT_EQ(g.Tmr3, (Timer{true, 30}));
}

TEST(SecondTick, TheLastBallLeavesAndNoneIsAnnouncedAfter) {
    Frmskitter g = startedGame();
    for (std::size_t b = 0; b < ball_count; ++b)
        g.launched[b] = b == 200 ? 0 : 1;
    // The count has to agree with the 319 flags set above. No marker is shown yet, so the first
    // tick launches nothing and only announces ball 200.
    g.ballcount = 319;
    // The step draws until it hits the one free ball.
    g.rnd.script(nextBallDraws({0, 319, 199, 200}, 6, {{1, 1}}));
    g.Tmr2_Timer();
    EXPECT_EQ(g.rnd.scriptedLeft(), 0u);
    EXPECT_EQ(g.slotball[6], 200);

    // This launches ball 200 from slot 6 with code 7. No ball is free now, so the tick must not
    // start drawing for another.
    g.Tmr2_Timer();
    EXPECT_EQ(g.ballcount, 320);
    EXPECT_EQ(g.Lblballs2.caption, " 320");
    EXPECT_EQ(g.balldir[200], 7);
    EXPECT_TRUE(g.Imgpallo[200].visible);
    EXPECT_EQ(visibleMarkers(g), 0);
    EXPECT_EQ(g.Tmr3.interval_ms, 1);

    const RandomSource before = g.rnd;
    g.Tmr2_Timer();
    EXPECT_EQ(g.rnd, before) << "nothing more is drawn";
    EXPECT_EQ(g.ballcount, 320);
    // Time and score go on without new balls: three ticks take 30 down to 27 and give three
    // points.
    EXPECT_EQ(g.visittime, 27);
    EXPECT_EQ(g.score, 3);
}

TEST(SecondTick, RunningOutOfVisitTimeEndsTheGameAfterTheLastPoint) {
    Frmskitter g = startedGame();
    // This puts up a marker, so that the final tick has a ball to launch.
    g.Tmr2_Timer();
    g.visittime = 1;
    g.score = 9;
    // Score and high score start equal, so the high score reaches 10 only if the last point is
    // added before the game ends.
    g.highscore = 9;
    g.Tmr2_Timer();
    EXPECT_EQ(g.ballcount, 1) << "the tick still launches";
    EXPECT_EQ(visibleMarkers(g), 1) << "and announces, and the marker stays";
    EXPECT_EQ(g.Lblvat2, (Label{" 0", true}));
    EXPECT_EQ(g.score, 10);
    EXPECT_TRUE(testing::isGameOver(g));
    EXPECT_EQ(g.highscore, 10);
    EXPECT_EQ(g.Lblhigh2.caption, " 10");
}

} // namespace
} // namespace skitter
