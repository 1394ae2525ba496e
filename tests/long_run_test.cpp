// SPDX-License-Identifier: MIT
#include "game_fixture.h"
#include "invariants.h"
#include "sim_clock.h"

#include <string>

namespace skitter {
namespace {

using invariants::Event;
using testing::drawing;

constexpr int seconds_of_play = 10 * 3600;

// Motion ticks between two second ticks. At the 1 ms pace the window runs a thousand; the
// balls' flight and the player's walk need only enough of them to reach every square in time,
// and the full count would make the test run for minutes (hours under the sanitizers).
constexpr int motion_ticks_per_second = 8;

// A ten-hour game through the handlers, with a player who keeps reaching the square. The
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

    std::string check(Event event) { return watcher.after(event, g); }

    Frmskitter g;
    invariants::Watcher watcher{g};
    int visits = 0;
    int announced = 0;
};

TEST_F(LongRun, TenHoursOfPlayEndWithTheScoreHeldAtItsTop) {
    ASSERT_EQ(invariants::checkState(g), "");
    scriptTheNextSquare();
    g.Cmdstart_Click();
    ASSERT_EQ(check(Event::Start), "");

    int secondAtTheTop = -1;
    int visitsAtTheTop = 0;
    for (int second = 1; second <= seconds_of_play; ++second) {
        scriptTheNextBall();
        g.Tmr2_Timer();
        if (g.rnd.scriptedLeft() == 0) ++announced;
        ASSERT_EQ(check(Event::Second), "") << "second " << second;
        ASSERT_TRUE(g.Pic1.enabled) << "the game ended after " << second << " s";

        for (int tick = 0; tick < motion_ticks_per_second && g.Tmr3.enabled; ++tick) {
            testing::steerTowardsTheSquare(g, [&](Event key) { ASSERT_EQ(check(key), ""); });
            if (HasFatalFailure()) return;
            scriptTheNextSquare();
            g.Tmr3_Timer();
            if (g.rnd.scriptedLeft() == 0) ++visits;
            ASSERT_EQ(check(Event::Motion), "") << "second " << second;
            ASSERT_TRUE(g.Pic1.enabled) << "a ball hit the player after " << second << " s";
        }

        if (g.score == 32767 && secondAtTheTop < 0) {
            secondAtTheTop = second;
            visitsAtTheTop = visits;
        }
        // Once an hour the player pauses and goes on at once.
        if (second % 3600 == 1800) {
            g.Pic1_KeyDown(vk_f12, 0);
            ASSERT_EQ(check(Event::KeyDown), "");
            g.Pic1_KeyDown(vk_f12, 0);
            ASSERT_EQ(check(Event::KeyDown), "");
        }
    }

    EXPECT_EQ(g.score, 32767);
    EXPECT_EQ(g.Lblscore2.caption, " 32767");
    EXPECT_EQ(g.ballcount, ball_count);
    EXPECT_EQ(g.Tmr3.interval_ms, 1);
    // The top was reached hours before the end, and visits went on rewarding nothing more.
    EXPECT_GT(secondAtTheTop, 0);
    EXPECT_LT(secondAtTheTop, seconds_of_play - 3600);
    EXPECT_GT(visits - visitsAtTheTop, 1000);
}

} // namespace
} // namespace skitter
