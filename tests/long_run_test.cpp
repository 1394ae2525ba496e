// SPDX-License-Identifier: MIT
#include "clocked_game.h"
#include "game_fixture.h"
#include "invariants.h"
#include "steering.h"

#include <string>

namespace skitter {
namespace {

using invariants::Event;
using testing::drawing;

// Twenty minutes: on the game's clock the 1 ms pace is a thousand motion ticks a second, and the
// score reaches its top after about twelve minutes of them.
constexpr int seconds_of_play = 20 * 60;

// A long game on the game's clock, with a player who keeps reaching the square. The
// stream is scripted so that every ball flies up and down the column at left 600, next to the
// left wall, and every square lies clear of it: the player survives, all 320 balls fly at the
// 1 ms pace, and the score climbs by seconds and visits to the top of its 16 bits and stays
// there. Every invariant is checked after every event.
class LongRun : public ::testing::Test {
  protected:
    // The draws of the next square: columns 4..22 keep its left edge at 960 or more.
    void scriptTheNextSquare() {
        g.rnd.script({drawing(4 + visits % 19, 23), drawing((visits * 7) % 49, 49)});
    }

    // The draws of the next ball: the next one in index order, slot 0 (north), the spawn
    // column at left 600 and a row that moves down the field ball by ball.
    void scriptTheNextBall() {
        g.rnd.script({drawing(announced % ball_count, ball_count), drawing(0, marker_count),
                      drawing(0, 110), drawing(announced % 52, 52)});
    }

    void check(Event event) {
        if (broken.empty()) broken = watcher.after(event, g);
        if (event == Event::Second && g.rnd.scriptedLeft() == 0) ++announced;
        if (event == Event::Motion && g.rnd.scriptedLeft() == 0) ++visits;
    }

    Frmskitter g;
    invariants::Watcher watcher{g};
    std::string broken; // the first broken invariant
    int visits = 0;
    int announced = 0;
    int seconds = 0;
};

TEST_F(LongRun, TwentyMinutesOfPlayEndWithTheScoreHeldAtItsTop) {
    ASSERT_EQ(invariants::checkState(g), "");
    testing::ClockedGame clock(
        g, [this](Event event) { check(event); },
        [this](TimerId id) {
            if (id == TimerId::Tmr2) {
                ++seconds;
                scriptTheNextBall();
            } else {
                scriptTheNextSquare();
            }
        });
    clock.input(
        [this] {
            scriptTheNextSquare();
            g.Cmdstart_Click();
        },
        Event::Start);

    int secondAtTheTop = -1;
    int visitsAtTheTop = 0;
    while (seconds < seconds_of_play) {
        // From one tick that can change the game to the next; the player acts between them.
        const auto next = clock.clock().nextViewTick();
        ASSERT_TRUE(next.has_value()) << "the game ended after " << seconds << " s";
        const int secondsBefore = seconds;
        clock.advanceTo(*next);
        ASSERT_EQ(broken, "") << "second " << seconds;
        ASSERT_TRUE(g.Pic1.enabled) << "a ball hit the player after " << seconds << " s";
        testing::steerTowardsTheSquare(g, [&](Event key) { clock.input([] {}, key); });

        if (g.score == 32767 && secondAtTheTop < 0) {
            secondAtTheTop = seconds;
            visitsAtTheTop = visits;
        }
        // Every ten minutes the player pauses and goes on at once.
        if (seconds != secondsBefore && seconds % 600 == 300) {
            clock.input([this] { g.Pic1_KeyDown(vk_f12, 0); }, Event::KeyDown);
            clock.input([this] { g.Pic1_KeyDown(vk_f12, 0); }, Event::KeyDown);
        }
        ASSERT_EQ(broken, "") << "second " << seconds;
    }

    EXPECT_EQ(g.score, 32767);
    EXPECT_EQ(g.Lblscore2.caption, " 32767");
    EXPECT_EQ(g.ballcount, ball_count);
    EXPECT_EQ(g.Tmr3.interval_ms, 1);
    // The top was reached minutes before the end, and visits went on rewarding nothing more.
    EXPECT_GT(secondAtTheTop, 0);
    EXPECT_LT(secondAtTheTop, seconds_of_play - 300);
    EXPECT_GT(visits - visitsAtTheTop, 1000);
}

} // namespace
} // namespace skitter
