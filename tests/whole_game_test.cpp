// SPDX-License-Identifier: MIT
#include "game_fixture.h"
#include "invariants.h"
#include "sim_clock.h"

#include <string>

namespace skitter {
namespace {

using invariants::Event;
using testing::SimClock;

TEST(WholeGame, PlayedThroughTheHandlersFromStartToGameOverAndAgain) {
    Frmskitter g;
    invariants::Watcher watcher(g);
    const auto check = [&](Event event) {
        ASSERT_EQ(watcher.after(event, g), "") << "after a " << invariants::eventName(event);
    };
    const auto f12 = [&] {
        g.Pic1_KeyDown(vk_f12, 0);
        check(Event::KeyDown);
    };
    SimClock clock(g);
    for (int ms = 0; ms < 1234; ++ms)
        clock.step(check);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    int16_t lastHigh = 0;
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        if (game > 0) {
            g.Cmdnew_Click();
            check(Event::NewGame);
            clock.sync();
            ASSERT_TRUE(g.Cmdstart.visible);
        }
        g.Cmdstart_Click();
        check(Event::Start);
        clock.sync();
        int visits = 0;
        int16_t lastScore = 0;
        long pausedAt = -1;
        const long startedAt = clock.now();
        while (g.Pic1.enabled && clock.now() - startedAt < 3'600'000) {
            clock.step([&](Event event) {
                check(event);
                if (g.score >= lastScore + 5) ++visits;
                lastScore = g.score;
            });
            if (g.Pic1.enabled) {
                testing::steerTowardsTheSquare(g, check);
                // The second game pauses for a while after ten seconds.
                if (game == 1 && pausedAt < 0 && clock.now() - startedAt == 10'000) {
                    f12();
                    pausedAt = clock.now();
                } else if (pausedAt > 0 && g.paused == 1 && clock.now() - pausedAt == 5'000) {
                    const Frmskitter frozen = g;
                    f12();
                    f12();
                    ASSERT_EQ(g.score, frozen.score) << "nothing advanced while paused";
                    f12();
                }
                clock.sync();
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
        ASSERT_TRUE(testing::isGameOver(g)) << "the game must end";
        EXPECT_GT(visits, 0) << "a player walking to the square earns points";
        EXPECT_GT(g.ballcount, 0);
        EXPECT_EQ(g.highscore, std::max(lastHigh, g.score));
        lastHigh = g.highscore;

        // After the end only the churn tick runs: the watcher lets nothing else change.
        for (int ms = 0; ms < 3000; ++ms)
            clock.step(check);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace
} // namespace skitter
