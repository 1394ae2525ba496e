// SPDX-License-Identifier: MIT
#include "game_fixture.h"
#include "sim_clock.h"

#include <cmath>

namespace skitter {
namespace {

using testing::SimClock;

bool onGrid(float v) {
    return std::fmod(v, 120.0f) == 0;
}

void checkInvariants(const Frmskitter& g) {
    int launchedCount = 0;
    for (std::size_t b = 0; b < ball_count; ++b) {
        const Sprite& ball = g.Imgpallo[b];
        ASSERT_TRUE(onGrid(ball.left) && onGrid(ball.top)) << "ball " << b;
        ASSERT_TRUE(ball.left >= 480 && ball.left <= 13920 && ball.top >= 1800 && ball.top <= 8280)
            << "ball " << b << " at " << ball.left << ", " << ball.top;
        ASSERT_TRUE(g.balldir[b] >= 0 && g.balldir[b] <= 8);
        ASSERT_TRUE(g.launched[b] == 0 || g.launched[b] == 1);
        launchedCount += g.launched[b];
        ASSERT_EQ(ball.visible, g.launched[b] == 1) << "ball " << b;
    }
    ASSERT_EQ(launchedCount, g.ballcount);
    int markers = 0;
    for (std::size_t k = 0; k < marker_count; ++k) {
        if (!g.Imgnuoli[k].visible) continue;
        ++markers;
        const auto waiting = static_cast<std::size_t>(g.slotball[k]);
        // Its code is its slot when chosen, but the rebound rules may turn it while it waits.
        ASSERT_EQ(g.launched[waiting], 0);
        ASSERT_FALSE(g.Imgpallo[waiting].visible);
    }
    ASSERT_LE(markers, 1);
    const Sprite& p = g.Imgpelaaja;
    ASSERT_TRUE(onGrid(p.left) && onGrid(p.top));
    ASSERT_TRUE(p.left >= 480 && p.left <= 13800 && p.top >= 1800 && p.top <= 8160);
    ASSERT_TRUE(g.steer >= 0 && g.steer <= 4);
    ASSERT_TRUE(g.paused == 0 || g.paused == 1);
    ASSERT_TRUE(g.visittime >= 0 && g.visittime <= 30);
    ASSERT_GE(g.score, 0);
}

// Walks towards the red square, pressing and releasing arrows as a player would.
void steerTowardsTheSquare(Frmskitter& g) {
    const float L = g.Imgpelaaja.left;
    const float T = g.Imgpelaaja.top;
    int16_t want = 0;
    if (L < g.areax)
        want = vk_right;
    else if (L > g.areax + 360)
        want = vk_left;
    else if (T < static_cast<float>(g.areay))
        want = vk_down;
    else if (T > static_cast<float>(g.areay) + 360)
        want = vk_up;
    const int16_t inForce[5] = {0, vk_right, vk_down, vk_left, vk_up};
    if (want == inForce[g.steer]) return;
    if (g.steer != 0) g.Pic1_KeyUp(inForce[g.steer], 0);
    if (want != 0) g.Pic1_KeyDown(want, 0);
}

TEST(WholeGame, PlayedThroughTheHandlersFromStartToGameOverAndAgain) {
    Frmskitter g;
    SimClock clock(g);
    for (int ms = 0; ms < 1234; ++ms)
        clock.step([](invariants::Event) {});

    int16_t lastHigh = 0;
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        if (game > 0) {
            g.Cmdnew_Click();
            clock.sync();
            ASSERT_TRUE(g.Cmdstart.visible);
        }
        g.Cmdstart_Click();
        clock.sync();
        int visits = 0;
        int16_t lastScore = 0;
        long pausedAt = -1;
        const long startedAt = clock.now();
        while (g.Pic1.enabled && clock.now() - startedAt < 3'600'000) {
            clock.step([&](invariants::Event) {
                checkInvariants(g);
                if (g.score >= lastScore + 5) ++visits;
                lastScore = g.score;
            });
            if (::testing::Test::HasFatalFailure()) return;
            if (g.Pic1.enabled) {
                steerTowardsTheSquare(g);
                // The second game pauses for a while after ten seconds.
                if (game == 1 && pausedAt < 0 && clock.now() - startedAt == 10'000) {
                    g.Pic1_KeyDown(vk_f12, 0);
                    pausedAt = clock.now();
                } else if (pausedAt > 0 && g.paused == 1 && clock.now() - pausedAt == 5'000) {
                    const Frmskitter frozen = g;
                    g.Pic1_KeyDown(vk_f12, 0);
                    g.Pic1_KeyDown(vk_f12, 0);
                    ASSERT_EQ(g.score, frozen.score) << "nothing advanced while paused";
                    g.Pic1_KeyDown(vk_f12, 0);
                }
                clock.sync();
            }
        }
        ASSERT_TRUE(testing::isGameOver(g)) << "the game must end";
        EXPECT_GT(visits, 0) << "a player walking to the square earns points";
        EXPECT_GT(g.ballcount, 0);
        EXPECT_EQ(g.highscore, std::max(lastHigh, g.score));
        lastHigh = g.highscore;

        // After the end only the churn tick runs: nothing of the game changes any more.
        Frmskitter over = g;
        for (int ms = 0; ms < 3000; ++ms)
            clock.step([](invariants::Event) {});
        over.rnd = g.rnd;
        over.pick = g.pick;
        EXPECT_EQ(g, over);
    }
}

} // namespace
} // namespace skitter
