// SPDX-License-Identifier: MIT
#include "clocked_game.h"
#include "game_fixture.h"
#include "invariants.h"
#include "steering.h"

#include <chrono>
#include <string>

namespace skitter {
namespace {

using invariants::Event;
using std::chrono::milliseconds;
using testing::ClockedGame;

// Plays three whole games in simulated time and checks the invariants as it goes. Each turn of the
// main loop moves the clock on by a millisecond, lets the steering react to the new state and then
// requires that nothing has been found broken. Clicks and keys go through the same clock as the
// ticks, each with the event it stands for. One game object serves all three games, so what a game
// leaves behind, such as the high score, is carried into the next.
TEST(WholeGame, PlayedThroughTheHandlersFromStartToGameOverAndAgain) {
    Frmskitter g;
    invariants::Watcher watcher(g);
    // The first broken invariant, and the event after which it was found.
    std::string broken;
    const auto check = [&](Event event) {
        // Later events return here, so the message keeps naming the first failure and not one that
        // followed from it.
        if (!broken.empty()) return;
        broken = watcher.after(event, g);
        if (!broken.empty()) broken += std::string(" after a ") + invariants::eventName(event);
    };
    ClockedGame clock(g, check);
    const auto f12 = [&] { clock.input([&] { g.Pic1_KeyDown(vk_f12, 0); }, Event::KeyDown); };
    // The player acts between any two ticks: time goes on a millisecond at a time.
    const auto step = [&] { clock.advanceBy(milliseconds(1)); };
    for (int ms = 0; ms < 1234; ++ms)
        step();
    ASSERT_EQ(broken, "");

    int16_t lastHigh = 0;
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        if (game > 0) {
            clock.input([&] { g.Cmdnew_Click(); }, Event::NewGame);
            ASSERT_TRUE(g.Cmdstart.visible);
        }
        clock.input([&] { g.Cmdstart_Click(); }, Event::Start);
        int visits = 0;
        int16_t lastScore = 0;
        // Negative means this game has not paused yet; it also keeps the pause from being taken
        // twice.
        std::chrono::nanoseconds pausedAt{-1};
        const auto startedAt = clock.now();
        // An hour of simulated time is the bound: a game that never ends leaves the loop and fails
        // the game-over check below.
        while (g.Pic1.enabled && clock.now() - startedAt < std::chrono::hours(1)) {
            step();
            // A gain of five or more within one millisecond counts as a visit: 12 to 17 does, 12
            // to 16 does not.
            if (g.score >= lastScore + 5) ++visits;
            lastScore = g.score;
            if (g.Pic1.enabled) {
                testing::steerTowardsTheSquare(g, [&](Event key) { clock.input([] {}, key); });
                // The second game pauses for a while after ten seconds.
                if (game == 1 && pausedAt.count() < 0 &&
                    clock.now() - startedAt == milliseconds(10'000)) {
                    f12();
                    pausedAt = clock.now();
                } else if (pausedAt.count() > 0 && g.paused == 1 &&
                           clock.now() - pausedAt == milliseconds(5'000)) {
                    // Three presses follow: resume, pause again and, after the comparison, resume
                    // for good. The number must be odd, or the game would stay paused until the
                    // hour is up.
                    const Frmskitter frozen = g;
                    f12();
                    f12();
                    ASSERT_EQ(g.score, frozen.score) << "nothing advanced while paused";
                    f12();
                }
            }
            ASSERT_EQ(broken, "");
        }
        ASSERT_TRUE(testing::isGameOver(g)) << "the game must end";
        EXPECT_GT(visits, 0) << "a player walking to the square earns points";
        EXPECT_GT(g.ballcount, 0);
        if (game == 1) {
            EXPECT_GT(pausedAt.count(), 0) << "the second game lasts to its pause";
        }
        // The high score is kept across games: after 40, a game of 25 must leave it at 40.
        EXPECT_EQ(g.highscore, std::max(lastHigh, g.score));
        lastHigh = g.highscore;

        // After the end only the churn tick runs: the watcher lets nothing else change.
        for (int ms = 0; ms < 3000; ++ms)
            step();
        ASSERT_EQ(broken, "");
    }
}

} // namespace
} // namespace skitter
