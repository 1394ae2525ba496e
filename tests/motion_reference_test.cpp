// SPDX-License-Identifier: MIT
// The motion tick of game/motion.cpp against the rules written out literally: every ball moved
// by comparing its code with 1 to 8, all sixteen rebound rules tested on every ball, the
// player table, the visit test, then the four cell tests on every visible ball.
#include "game/frmskitter.h"
#include "game/motion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>

namespace skitter {
namespace {

// Keeps a slow, plain motion tick beside the game's own and demands that both leave equal games.
// literalTick is the yardstick: it moves the balls, turns each by rebound at its new place, then
// takes the player, the visit and the collisions in that order. RandomField makes the starting
// games, and the test steps two copies of each, one through Tmr3_Timer and one through here. A
// change to these rules has to be made in both ticks.
void literalTick(Frmskitter& g) {
    for (std::size_t ballno = 0; ballno < g.Imgpallo.size(); ++ballno) {
        Sprite& ball = g.Imgpallo[ballno];
        const int16_t code = g.balldir[ballno];
        if (code == 1) ball.top -= 120;
        if (code == 2) {
            ball.left += 120;
            ball.top -= 120;
        }
        if (code == 3) ball.left += 120;
        if (code == 4) {
            ball.left += 120;
            ball.top += 120;
        }
        if (code == 5) ball.top += 120;
        if (code == 6) {
            ball.left -= 120;
            ball.top += 120;
        }
        if (code == 7) ball.left -= 120;
        if (code == 8) {
            ball.left -= 120;
            ball.top -= 120;
        }
        // The turn is worked out from the place just reached and counts from the next tick; the
        // tests above all read the code the ball came in with.
        g.balldir[ballno] = rebound(code, ball.left, ball.top);
    }
    Sprite& player = g.Imgpelaaja;
    if (g.steer == 1 && player.left < 13800) player.left += 120;
    if (g.steer == 2 && player.top < 8160) player.top += 120;
    if (g.steer == 3 && player.left > 480) player.left -= 120;
    if (g.steer == 4 && player.top > 1800) player.top -= 120;
    // The visit test needs the player's new place and must come before the collisions, or a game
    // ending in this tick would miss the reward in its high score.
    g.tarkistava();
    for (const Sprite& ball : g.Imgpallo) {
        if (!ball.visible) continue;
        // A hit is exact equality with one of the four cells. The loop goes on after a hit, so
        // peliloppu can run several times in one tick.
        if (ball.left == player.left && ball.top == player.top) g.peliloppu();
        if (ball.left == player.left + 120 && ball.top == player.top) g.peliloppu();
        if (ball.left == player.left + 120 && ball.top == player.top + 120) g.peliloppu();
        if (ball.left == player.left && ball.top == player.top + 120) g.peliloppu();
    }
}

// A game in play with balls everywhere, many of them crowding the player, on walls and in
// corners, some hidden, some holding codes outside 1..8, a few off the grid.
class RandomField {
  public:
    explicit RandomField(unsigned seed) : gen_(seed) {}

    // The draws come in a fixed order from one generator, so adding, dropping or moving one
    // changes the fields that follow.
    Frmskitter next() {
        Frmskitter g;
        g.Cmdstart_Click();
        g.Tmr3.enabled = true;
        g.score = static_cast<int16_t>(pick(0, 400));
        // Drawn apart from the score, so a game can end above or below the old high score.
        g.highscore = static_cast<int16_t>(pick(0, 400));
        g.Imgpelaaja.left = static_cast<float>(cell(480, 13800));
        g.Imgpelaaja.top = static_cast<float>(cell(1800, 8160));
        g.steer = static_cast<int16_t>(pick(0, 5));
        if (chance(30)) {
            // The square within a step, so that visits happen too.
            g.areax = g.Imgpelaaja.left - static_cast<float>(120 * pick(0, 4));
            // Zero to four steps up from the player gives 1320 to 8160, which fits 16 bits.
            g.areay = static_cast<int16_t>(g.Imgpelaaja.top - static_cast<float>(120 * pick(0, 4)));
        }
        for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
            Sprite& ball = g.Imgpallo[b];
            // Offsets of -2 to 3 steps cover the player's two cells and two more on either side.
            if (chance(25)) {
                ball.left = g.Imgpelaaja.left + static_cast<float>(120 * pick(-2, 3));
                ball.top = g.Imgpelaaja.top + static_cast<float>(120 * pick(-2, 3));
            } else if (chance(30)) {
                // Each axis picks its wall separately, so all four corners come up. cell(480, 720)
                // gives 480, 600 or 720: on the wall or up to two steps from it.
                ball.left =
                    static_cast<float>(chance(50) ? cell(480, 480 + 240) : cell(13680, 13920));
                ball.top =
                    static_cast<float>(chance(50) ? cell(1800, 1800 + 240) : cell(8040, 8280));
            } else if (chance(5)) {
                // Quarters such as 4801 / 4 = 1200.25 are exact in a float, so off-grid balls can
                // still be compared for equality.
                ball.left = static_cast<float>(pick(0, 15000)) / 4;
                ball.top = static_cast<float>(pick(0, 10000)) / 4;
            } else {
                ball.left = static_cast<float>(cell(480, 13920));
                ball.top = static_cast<float>(cell(1800, 8280));
            }
            ball.visible = chance(80);
            g.balldir[b] = static_cast<int16_t>(chance(5) ? pick(-3, 12) : pick(0, 8));
            g.launched[b] = ball.visible ? 1 : 0;
        }
        return g;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(gen_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // The top end can come up when the span is a multiple of 120: 480 to 13800 is 111 steps, so
    // 112 cells.
    int cell(int low, int high) { return low + 120 * pick(0, (high - low) / 120); }

    std::mt19937 gen_;
};

TEST(MotionTickReference, EveryTickLeavesWhatTheLiteralRulesLeave) {
    RandomField fields(7);
    int gameOvers = 0;
    int visits = 0;
    int turns = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        Frmskitter fast = fields.next();
        // Copied before the first tick only, so a difference would carry on into later ticks. The
        // ticks also go on after a game over.
        Frmskitter literal = fast;
        for (int tick = 0; tick < 6; ++tick) {
            const Frmskitter before = fast;
            fast.Tmr3_Timer();
            literalTick(literal);
            // The single fields come first so that a failure names what differs; the whole game is
            // compared last to catch the rest.
            ASSERT_EQ(fast.Imgpallo, literal.Imgpallo) << "trial " << trial << ", tick " << tick;
            ASSERT_EQ(fast.balldir, literal.balldir) << "trial " << trial << ", tick " << tick;
            ASSERT_EQ(fast.Imgpelaaja, literal.Imgpelaaja) << "trial " << trial;
            ASSERT_EQ(fast.Imgkuollut, literal.Imgkuollut) << "trial " << trial;
            ASSERT_EQ(fast.score, literal.score) << "trial " << trial;
            ASSERT_EQ(fast.highscore, literal.highscore) << "trial " << trial;
            ASSERT_EQ(fast, literal) << "trial " << trial << ", tick " << tick;
            gameOvers += before.Pic1.enabled && !fast.Pic1.enabled ? 1 : 0;
            visits += fast.score > before.score ? 1 : 0;
            // Counts ticks in which at least one code changed, not balls, so it can reach 2000 * 6
            // = 12000 at most.
            turns += fast.balldir != before.balldir ? 1 : 0;
        }
    }
    // The fields must have reached the paths the fast tick takes its shortcuts on.
    EXPECT_GT(gameOvers, 500);
    EXPECT_GT(visits, 50);
    EXPECT_GT(turns, 5000);
}

} // namespace
} // namespace skitter
