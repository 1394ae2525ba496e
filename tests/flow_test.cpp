// SPDX-License-Identifier: MIT
#include "game_fixture.h"

namespace skitter {
namespace {

using testing::emptyField;
using testing::isGameOver;
using testing::placeBall;
using testing::startedGame;

// The game is const and no handler has run, so these values come from construction alone. The
// tests of a new game below measure against the same layout.
TEST(OpeningState, TitleScreenAsTheWindowOpens) {
    const Frmskitter g;
    // Colour blocks 0, 7, 1, 3, 2, 4, 5, 6 from the top row down.
    const std::size_t blockOfRow[8] = {0, 7, 1, 3, 2, 4, 5, 6};
    for (std::size_t row = 0; row < 8; ++row) {
        for (std::size_t col = 0; col < 40; ++col) {
            // Balls are numbered by colour block and not by screen row. Row 1 shows block 7, so
            // its first ball is number 280, at left 4800 and top 2880.
            const std::size_t b = 40 * blockOfRow[row] + col;
            EXPECT_EQ(g.Imgpallo[b], (Sprite{static_cast<float>(4800 + 120 * col),
                                             static_cast<float>(2760 + 120 * row), true}))
                << "ball " << b;
        }
    }
    EXPECT_EQ(g.Imgpelaaja, (Sprite{7080, 4920, true}));
    EXPECT_EQ(g.Imgkuollut, (Sprite{7080, 5160, false}));
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(g.Imgnuoli[k], (Sprite{static_cast<float>(5760 + 120 * k), 5160, false}));
    }
    // Sides 0 and 3 are the left and the bottom one. They meet at (4440, 7680), which fixes a
    // square of 600 units.
    EXPECT_EQ(g.Line2[0], (LineSegment{4440, 7080, 4440, 7680, true}));
    EXPECT_EQ(g.Line2[3], (LineSegment{4440, 7680, 5040, 7680, true}));
    EXPECT_EQ(g.Lblscore2, (Label{" 0", false}));
    EXPECT_EQ(g.Lblvat2, (Label{" 30", false}));
    EXPECT_EQ(g.Lblpause, (Label{"Paused!", false}));
    EXPECT_TRUE(g.Cmdstart.visible);
    EXPECT_FALSE(g.Cmdnew.visible);
    EXPECT_FALSE(g.Pic1.enabled);
    EXPECT_EQ(g.Tmr1, (Timer{true, 2}));
    EXPECT_EQ(g.Tmr2, (Timer{false, 1000}));
    EXPECT_EQ(g.Tmr3, (Timer{false, 60}));
    // The OR is zero only if each of the values is zero, so one check covers the six.
    EXPECT_EQ(g.score | g.highscore | g.ballcount | g.visittime | g.steer | g.paused, 0);
}

TEST(Start, TurnsTheTitleScreenIntoThePlayScreen) {
    Frmskitter g;
    // The script must be in place before the click, because the click draws the first square from
    // it and the exact areax and areay below depend on those draws.
    g.rnd.script(testing::visitDraws(3, 10));
    g.Cmdstart_Click();
    for (const Label* l : {&g.Lblscore1, &g.Lblscore2, &g.Lblballs1, &g.Lblballs2, &g.Lblvat1,
                           &g.Lblvat2, &g.Lblhigh1, &g.Lblhigh2}) {
        EXPECT_TRUE(l->visible) << l->caption;
    }
    EXPECT_EQ(g.Lblscore2.caption, " 0");
    EXPECT_EQ(g.Lblballs2.caption, " 0");
    EXPECT_EQ(g.Lblvat2.caption, " 30");
    EXPECT_EQ(g.Lblhigh2.caption, " 0");
    for (const Label* l : {&g.Lblteksti, &g.Lblvatxt, &g.Lblvatxt2})
        EXPECT_FALSE(l->visible);
    for (const Sprite& ball : g.Imgpallo)
        EXPECT_FALSE(ball.visible);
    EXPECT_FALSE(g.Cmdstart.visible);
    EXPECT_TRUE(g.Pic1.enabled);
    EXPECT_TRUE(g.Tmr2.enabled);
    // Starting enables only the second tick. The motion tick stays off until a second tick turns
    // it on.
    EXPECT_FALSE(g.Tmr3.enabled);
    EXPECT_EQ(g.areax, 10560 + 360) << "the first square lies at the right";
    EXPECT_EQ(g.areay, 1800 + 1200);
    for (const LineSegment& side : g.Line2)
        EXPECT_TRUE(side.visible);
    EXPECT_EQ(g.visittime, 30);
}

// steerBefore matters most for releases: a key-up clears the code only if it belongs to that key.
// With 2 (down) in force, releasing key 39 (right, code 1) leaves 2.
struct KeyCase {
    const char* name;
    int16_t steerBefore;
    bool down;
    int16_t key;
    int16_t steerAfter;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class SteeringKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SteeringKey, SetsOrClearsTheSteeringCode) {
    const KeyCase c = GetParam();
    // Modifier keys must make no difference. Each value gets its own started game, so no steering
    // carries over from the one before.
    for (int16_t shift : std::initializer_list<int16_t>{0, 1, 2, 4, 7}) {
        Frmskitter g = startedGame();
        g.steer = c.steerBefore;
        if (c.down) {
            g.Pic1_KeyDown(c.key, shift);
        } else {
            g.Pic1_KeyUp(c.key, shift);
        }
        EXPECT_EQ(g.steer, c.steerAfter) << c.name << " shift " << shift;
        // Keys that do not steer must not pause either. The release of F12 is among the cases, so
        // the pause hangs on the key going down.
        EXPECT_EQ(g.paused, 0);
        EXPECT_TRUE(g.Tmr2.enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SteeringKey,
    ::testing::Values(KeyCase{"right down", 0, true, 39, 1}, KeyCase{"down down", 1, true, 40, 2},
                      KeyCase{"left down", 2, true, 37, 3}, KeyCase{"up down", 0, true, 38, 4},
                      KeyCase{"enter down", 3, true, 13, 3}, KeyCase{"space down", 3, true, 32, 3},
                      KeyCase{"F11 down", 3, true, 122, 3}, KeyCase{"right up", 1, false, 39, 0},
                      KeyCase{"down up", 2, false, 40, 0}, KeyCase{"left up", 3, false, 37, 0},
                      KeyCase{"up up", 4, false, 38, 0},
                      KeyCase{"right up while down in force", 2, false, 39, 2},
                      KeyCase{"up up while left in force", 3, false, 38, 3},
                      KeyCase{"F12 up", 1, false, 123, 1}, KeyCase{"letter up", 1, false, 65, 1}));

TEST(Pause, F12TogglesBothGameTimersAndTheLabel) {
    Frmskitter g = startedGame();
    // Resuming turns the motion tick on whether or not it ran before the pause, so it has to be
    // running already for the comparison at the end to hold.
    g.Tmr2_Timer(); // the motion tick is running now
    const Frmskitter running = g;
    g.Pic1_KeyDown(vk_f12, 0);
    EXPECT_FALSE(g.Tmr2.enabled);
    EXPECT_FALSE(g.Tmr3.enabled);
    EXPECT_EQ(g.paused, 1);
    EXPECT_TRUE(g.Lblpause.visible);
    g.Pic1_KeyDown(vk_right, 0);
    EXPECT_EQ(g.steer, 1) << "arrows still steer while paused";
    g.Pic1_KeyDown(vk_f12, 4);
    // The arrow pressed during the pause changed the steering on purpose. Putting it back lets the
    // comparison show that nothing else differs after the two toggles.
    g.steer = running.steer;
    EXPECT_EQ(g, running);
}

// No second tick runs here, so the motion timer was off when the pause began, and the second F12
// enables it all the same. One tick with up held then takes the player from 4920 to 4800.
TEST(Pause, ResumeInTheFirstSecondStartsTheMotionEarly) {
    Frmskitter g = startedGame();
    g.Pic1_KeyDown(vk_f12, 0);
    g.Pic1_KeyDown(vk_f12, 0);
    EXPECT_TRUE(g.Tmr3.enabled);
    g.Pic1_KeyDown(vk_up, 0);
    g.Tmr3_Timer();
    EXPECT_EQ(g.Imgpelaaja.top, 4800) << "the player walks before any ball is out";
}

// The first call raises the high score from 15 to 20, so the second meets a tie and must change
// nothing. The player is moved to 2400 beforehand to show that Imgkuollut takes the player's place
// and not its own opening one.
TEST(GameOver, RepeatedCallsLeaveTheStateOfOne) {
    Frmskitter g = emptyField();
    g.score = 20;
    g.highscore = 15;
    g.Imgpelaaja.left = 2400;
    g.peliloppu();
    const Frmskitter once = g;
    g.peliloppu();
    EXPECT_EQ(g, once);
    EXPECT_TRUE(isGameOver(g));
    EXPECT_EQ(g.Imgkuollut, (Sprite{2400, 4920, true}));
    EXPECT_EQ(g.highscore, 20);
    EXPECT_EQ(g.Lblhigh2, (Label{" 20", true}));
}

TEST(GameOver, TieOrLowerScoreKeepsTheHighScore) {
    for (int16_t score : std::initializer_list<int16_t>{15, 3, 0}) {
        Frmskitter g = emptyField();
        g.highscore = 15;
        // The test sets the number directly, which leaves the label behind, so the caption is set
        // to match.
        g.Lblhigh2.caption = " 15";
        g.score = score;
        g.peliloppu();
        EXPECT_EQ(g.highscore, 15);
        EXPECT_EQ(g.Lblhigh2.caption, " 15");
    }
}

// The end of a game by each route: the visit time, or a ball on the player.
Frmskitter endedByTime() {
    // Thirty second ticks use up the visit time of 30 with no motion tick between them, so the
    // player never walks to the square. The down key is never released, which lets a later test
    // check that the next game forgets it.
    Frmskitter g = startedGame();
    g.Pic1_KeyDown(vk_down, 0);
    for (int s = 0; s < 30; ++s)
        g.Tmr2_Timer();
    return g;
}

// The second ticks get the motion going first. The ball is put on the player only after that, and
// the motion tick that follows finds the collision and ends the game.
Frmskitter endedByCollision() {
    Frmskitter g = startedGame();
    for (int s = 0; s < 3; ++s)
        g.Tmr2_Timer();
    for (int t = 0; t < 15; ++t)
        g.Tmr3_Timer();
    placeBall(g, 300, g.Imgpelaaja.left, g.Imgpelaaja.top, 0);
    g.Tmr3_Timer();
    return g;
}

// Each ending leaves different balls, markers and steering behind, and Cmdnew_Click has to clear
// both to the same state. The loop works on copies of the two games.
TEST(NewGame, LeavesTheSameTitleScreenAfterEitherEnding) {
    for (Frmskitter ended : {endedByTime(), endedByCollision()}) {
        ASSERT_TRUE(isGameOver(ended));
        ended.Cmdnew_Click();
        EXPECT_EQ(ended.score, 0);
        EXPECT_EQ(ended.ballcount, 0);
        // Here the balls lie in plain number order, unlike the opening screen. Ball 280 is now in
        // row 7 at top 3600, where a newly built game has it in row 1 at 2880.
        for (std::size_t b = 0; b < ball_count; ++b) {
            ASSERT_EQ(ended.Imgpallo[b], (Sprite{static_cast<float>(4800 + 120 * (b % 40)),
                                                 static_cast<float>(2760 + 120 * (b / 40)), true}))
                << "ball " << b;
            ASSERT_EQ(ended.launched[b], 0);
            ASSERT_EQ(ended.balldir[b], 0);
        }
        for (const Sprite& m : ended.Imgnuoli)
            EXPECT_FALSE(m.visible);
        EXPECT_EQ(ended.Imgpelaaja, (Sprite{7080, 4920, true}));
        EXPECT_FALSE(ended.Imgkuollut.visible);
        EXPECT_EQ(ended.Line2, Frmskitter{}.Line2);
        EXPECT_TRUE(ended.Cmdstart.visible);
        EXPECT_FALSE(ended.Cmdnew.visible);
        EXPECT_FALSE(ended.Lblscore1.visible || ended.Lblscore2.visible ||
                     ended.Lblballs2.visible || ended.Lblvat2.visible);
        // The high score is the one figure that stays on show; a newly built game has this label
        // hidden until the first start.
        EXPECT_TRUE(ended.Lblhigh2.visible);
        EXPECT_TRUE(ended.Lblteksti.visible && ended.Lblvatxt.visible && ended.Lblvatxt2.visible);
        EXPECT_EQ(ended.Tmr2, (Timer{false, 1000}));
        EXPECT_EQ(ended.Tmr3, (Timer{false, 60}));
        EXPECT_FALSE(ended.Pic1.enabled);
    }
}

// An interval of 1 ms stands for a game that has reached a fast pace. Without the reset the next
// game would begin at that speed.
TEST(NewGame, ReturnsTheMotionToTheOpeningPace) {
    Frmskitter g = emptyField();
    g.Tmr3.interval_ms = 1;
    g.peliloppu();
    g.Cmdnew_Click();
    EXPECT_EQ(g.Tmr3.interval_ms, 60);
}

TEST(NewGame, SecondGameKeepsTheHighScoreAndStartsFromZero) {
    Frmskitter g = endedByTime();
    // The score rose by one with each of the 30 second ticks, and the end of the game took it over
    // as the high score.
    EXPECT_EQ(g.highscore, 30);
    g.Cmdnew_Click();
    g.Cmdstart_Click();
    EXPECT_EQ(g.Lblscore2.caption, " 0");
    EXPECT_EQ(g.Lblhigh2, (Label{" 30", true}));
    EXPECT_EQ(g.steer, 0) << "an arrow held at the end of the last game is forgotten";
}

} // namespace
} // namespace skitter
