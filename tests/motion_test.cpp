// SPDX-License-Identifier: MIT
#include "game_fixture.h"

namespace skitter {
namespace {

using testing::emptyField;
using testing::isGameOver;
using testing::placeBall;

// Checks the motion tick one rule at a time: each test sets up a few balls or the player, runs one
// or two ticks and looks at where things ended up. The order inside a tick matters to the expected
// values: balls move and turn, the player steps, the visit is rewarded, and collisions are judged
// last. The table-driven fixtures derive from this one, so they start from the same field, and
// each test gets a fresh game.
class MotionTick : public ::testing::Test {
  protected:
    // Player at 4800, 4800 in the left half, its square far away on the right.
    void SetUp() override {
        g.Imgpelaaja.left = 4800;
        g.Imgpelaaja.top = 4800;
    }
    Frmskitter g = emptyField();
};

TEST_F(MotionTick, BallReachesTheWallThenLeavesItNextTick) {
    // Ball 0 steps right onto the wall at 13920 and turns from 3 to 7. Ball 1 goes right and up
    // into the corner, so both directions flip, from 2 to 6. The new codes move them only in the
    // second tick.
    placeBall(g, 0, 13800, 4000, 3);
    placeBall(g, 1, 13800, 1920, 2);
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpallo[0], (Sprite{13920, 4000, true}));
    EXPECT_EQ(g.balldir[0], 7);
    EXPECT_EQ(g.Imgpallo[1], (Sprite{13920, 1800, true}));
    EXPECT_EQ(g.balldir[1], 6);
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpallo[0].left, 13800);
    EXPECT_EQ(g.Imgpallo[1], (Sprite{13800, 1920, true}));
}

TEST_F(MotionTick, OnlyTheCodeDecidesWhetherABallMoves) {
    // Ball 5 is not chosen yet; ball 6 waits hidden at slot 0, ball 7 hidden at slot 3.
    g.Imgpallo[5] = {6000, 6000, false};
    g.Imgpallo[6] = {6000, 6120, false};
    g.balldir[6] = 0;
    g.Imgpallo[7] = {6000, 6240, false};
    // Being hidden does not stop a ball: code 3 takes this one a step right, to 6120, while code 0
    // holds ball 6 still.
    g.balldir[7] = 3;
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpallo[5], (Sprite{6000, 6000, false}));
    EXPECT_EQ(g.Imgpallo[6], (Sprite{6000, 6120, false}));
    EXPECT_EQ(g.Imgpallo[7], (Sprite{6120, 6240, false}));
}

struct PlayerMoveCase {
    int16_t steer;
    float left;
    float top;
    float expectedLeft;
    float expectedTop;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of the struct;
// without it a failing case prints as raw bytes.
void PrintTo(const PlayerMoveCase& c, std::ostream* os) {
    *os << "steer " << c.steer << " from " << c.left << "," << c.top;
}

// MotionTick already is a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PlayerMove : public MotionTick, public ::testing::WithParamInterface<PlayerMoveCase> {};

TEST_P(PlayerMove, OneStepWithinTheRange) {
    const PlayerMoveCase c = GetParam();
    g.Imgpelaaja.left = c.left;
    g.Imgpelaaja.top = c.top;
    g.steer = c.steer;
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpelaaja.left, c.expectedLeft);
    EXPECT_EQ(g.Imgpelaaja.top, c.expectedTop);
}

// Each direction is tried one step before its limit and on it. Steering right from 13680 reaches
// 13800, and from 13800 the player stays. Code 0 steers nowhere.
INSTANTIATE_TEST_SUITE_P(Table, PlayerMove,
                         ::testing::Values(PlayerMoveCase{0, 4800, 4800, 4800, 4800},
                                           PlayerMoveCase{1, 13680, 4800, 13800, 4800},
                                           PlayerMoveCase{1, 13800, 4800, 13800, 4800},
                                           PlayerMoveCase{2, 4800, 8040, 4800, 8160},
                                           PlayerMoveCase{2, 4800, 8160, 4800, 8160},
                                           PlayerMoveCase{3, 600, 4800, 480, 4800},
                                           PlayerMoveCase{3, 480, 4800, 480, 4800},
                                           PlayerMoveCase{4, 4800, 1920, 4800, 1800},
                                           PlayerMoveCase{4, 4800, 1800, 4800, 1800}));

struct CellCase {
    float left;
    float top;
    bool hits;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << "ball at " << c.left << "," << c.top;
}

class Collision : public MotionTick, public ::testing::WithParamInterface<CellCase> {};

// A still ball (code 0) on each cell of the player block, and just beside it.
TEST_P(Collision, OnlyTheFourCellsOfThePlayerBlockHit) {
    const CellCase c = GetParam();
    // Balls move before collisions are judged, so code 0 is what keeps the ball on the cell named
    // by the case.
    placeBall(g, 10, c.left, c.top, 0);
    g.Tmr3_Timer();
    EXPECT_EQ(isGameOver(g), c.hits) << c.left << ", " << c.top;
}

// The collision test run on its own, outside a tick, finds the same hits among all the balls.
TEST_P(Collision, TheTestOnItsOwnLooksAtEveryBall) {
    const CellCase c = GetParam();
    // A high index, so a search that stopped among the first balls would miss it.
    placeBall(g, 300, c.left, c.top, 0);
    g.tarkistatormays();
    EXPECT_EQ(isGameOver(g), c.hits) << c.left << ", " << c.top;
}

// The block covers 4800 and 4920 on both axes. The misses lie one step outside, at 4680 and 5040,
// with the last one off the corner.
INSTANTIATE_TEST_SUITE_P(Cells, Collision,
                         ::testing::Values(CellCase{4800, 4800, true}, CellCase{4920, 4800, true},
                                           CellCase{4920, 4920, true}, CellCase{4800, 4920, true},
                                           CellCase{4680, 4800, false}, CellCase{5040, 4800, false},
                                           CellCase{4800, 4680, false}, CellCase{4800, 5040, false},
                                           CellCase{5040, 5040, false}));

TEST_F(MotionTick, HiddenBallOnThePlayerDoesNotHit) {
    g.Imgpallo[3] = {4800, 4800, false};
    g.Tmr3_Timer();
    EXPECT_FALSE(isGameOver(g));
}

TEST_F(MotionTick, BallAndPlayerPassingWithinOneTickDoNotCollide) {
    // The ball goes to 4680, 4920 while the player's block moves down to rows 4920 and 5040.
    // Judging after the player's step but before the ball's would find the ball at 4800, 5040, on
    // the block, so both must have moved first.
    placeBall(g, 0, 4800, 5040, 8);
    g.steer = 2;
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpallo[0], (Sprite{4680, 4920, true}));
    EXPECT_EQ(g.Imgpelaaja.top, 4920);
    EXPECT_FALSE(isGameOver(g));
}

TEST_F(MotionTick, TwoHitsInOneTickEndTheGameOnceOver) {
    placeBall(g, 0, 4800, 4800, 0);
    placeBall(g, 1, 4920, 4920, 0);
    g.score = 12;
    // Copied after the score and both balls are set, so the two games differ only in whether ball
    // 1 can hit.
    Frmskitter oneHit = g;
    oneHit.Imgpallo[1].visible = false; // on the block too, but hidden: no hit

    g.Tmr3_Timer();
    oneHit.Tmr3_Timer();
    EXPECT_TRUE(isGameOver(g));
    EXPECT_EQ(g.highscore, 12);
    EXPECT_EQ(g.Lblhigh2.caption, " 12");
    EXPECT_EQ(g.Imgkuollut, (Sprite{4800, 4800, true}));
    // Takes away the one difference made on purpose; the comparison then shows that the second hit
    // changed nothing else.
    g.Imgpallo[1].visible = false;
    EXPECT_EQ(g, oneHit);
}

TEST_F(MotionTick, VisitAndCollisionInOneTickRewardFirst) {
    // The player steps into its square onto a still ball.
    g.areax = 6000;
    g.areay = 4800;
    // One step right takes the player from 5880 to 6000, onto the square and the ball at once.
    g.Imgpelaaja.left = 5880;
    g.steer = 1;
    g.visittime = 3;
    g.score = 40;
    placeBall(g, 0, 6000, 4800, 0);
    // The visit takes these draws during the tick, so they have to be scripted before it.
    g.rnd.script(testing::visitDraws(5, 7));
    g.Tmr3_Timer();
    EXPECT_TRUE(isGameOver(g));
    EXPECT_EQ(g.score, 45);
    // The high score holds the 5 points just won, which shows that the reward came before the game
    // ended.
    EXPECT_EQ(g.highscore, 45);
    EXPECT_EQ(g.visittime, 30);
    EXPECT_EQ(g.Lblvat2.caption, " 30");
    // Column draw 5 gives 10560 + 600 = 11160, and row draw 7 gives 1800 + 840 = 2640.
    EXPECT_EQ(g.areax, 10560 + 5 * 120); // placed from the player's new cell
    EXPECT_EQ(g.areay, 1800 + 7 * 120);
}

} // namespace
} // namespace skitter
