// SPDX-License-Identifier: MIT
// When the window plans to wake, case by case, on plain times.
#include "window/wake_up_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

namespace skitter::wake_ups {
namespace {

using namespace std::chrono_literals;

// Two tables of plain times check how the window picks its next wake-up. First tickToShow reduces
// the next view tick and the next motion tick to the one time worth waking for; then next combines
// such a tick with the state of the frames into a wake-up time, or none. The two steps are tested
// apart, so a failing row points at one of them. Every row carries its own times, and no real
// clock is read.
constexpr Time frame = 16ms;

struct TickCase {
    const char* name;
    // An empty optional is a tick that is not running; an empty `shown` means there is no tick to
    // wake for.
    std::optional<Time> view_tick;
    std::optional<Time> motion_tick;
    std::optional<Time> shown;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TickCase; a
// failing row then shows its name.
void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class WakeUpTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(WakeUpTick, IsTheViewTickUnlessAMotionTickFollowsWithinAFrame) {
    const TickCase& c = GetParam();
    EXPECT_EQ(tickToShow(c.view_tick, c.motion_tick, frame), c.shown);
}

// The limit is exclusive: a motion tick at 1 s + 16 ms - 1 ns replaces the view tick, while one at
// exactly 1 s + 16 ms leaves 1 s standing.
INSTANTIATE_TEST_SUITE_P(
    Table, WakeUpTick,
    ::testing::Values(TickCase{"no_tick_runs", std::nullopt, std::nullopt, std::nullopt},
                      TickCase{"second_tick_alone", 1s, std::nullopt, 1s},
                      TickCase{"motion_tick_is_the_view_tick", 1s, 1s, 1s},
                      TickCase{"motion_within_the_frame", 1s, 1s + 10ms, 1s + 10ms},
                      TickCase{"motion_just_inside_the_frame", 1s, 1s + frame - 1ns,
                               1s + frame - 1ns},
                      TickCase{"motion_a_whole_frame_on", 1s, 1s + frame, 1s},
                      TickCase{"motion_later", 1s, 1s + 60ms, 1s}));

struct WakeCase {
    const char* name;
    Frames frames;
    std::optional<Time> tick;
    std::optional<Time> at;
};

void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.name;
}

class WakeUpAt : public ::testing::TestWithParam<WakeCase> {};

TEST_P(WakeUpAt, WakesForTheFrameSlotOrTheTickAndNeverTwiceInAFrame) {
    const WakeCase& c = GetParam();
    EXPECT_EQ(next(c.frames, c.tick), c.at);
}

// Seen at 10 s, the last frame asked for at `last`.
constexpr Frames seen(Time last, bool dirty) {
    // One value sets both the last frame and the last wake-up, so the next slot opens at `last` +
    // 16 ms: from 10 s - 5 ms that is 10 s + 11 ms.
    return {.now = 10s,
            .frame_interval = frame,
            .last_frame = last,
            .last_wake_up = last,
            .on_screen = true,
            .dirty = dirty};
}

// Out of sight at 10 s, the last wake-up at `last`.
constexpr Frames unseen(Time last, bool dirty = false) {
    // The last frame stays at 9 s, so in these rows only the last wake-up can hold the next one
    // back.
    return {.now = 10s,
            .frame_interval = frame,
            .last_frame = 9s,
            .last_wake_up = last,
            .on_screen = false,
            .dirty = dirty};
}

// The later of slot and tick wins: a tick at 10 s + 2 ms waits for the slot at 10 s + 11 ms. An
// overdue tick gives 10 s, the present, and not its own past time.
INSTANTIATE_TEST_SUITE_P(
    Table, WakeUpAt,
    ::testing::Values(
        // In sight.
        WakeCase{"nothing_to_show", seen(9s, false), std::nullopt, std::nullopt},
        WakeCase{"change_with_the_slot_open", seen(9s, true), std::nullopt, 10s},
        WakeCase{"change_within_a_frame_of_the_last", seen(10s - 5ms, true), std::nullopt,
                 10s + 11ms},
        WakeCase{"tick_after_the_slot", seen(9s, false), 10s + 30ms, 10s + 30ms},
        WakeCase{"tick_before_the_slot", seen(10s - 5ms, false), 10s + 2ms, 10s + 11ms},
        WakeCase{"overdue_tick", seen(9s, false), 9s + 500ms, 10s},
        WakeCase{"change_before_a_later_tick", seen(9s, true), 10s + 30ms, 10s},
        // Out of sight: a change waits for the window to be seen again.
        WakeCase{"unseen_change_alone", unseen(9s, true), std::nullopt, std::nullopt},
        WakeCase{"unseen_tick_far_on", unseen(10s), 11s, 11s},
        WakeCase{"unseen_tick_soon_after_a_wake_up", unseen(10s - 10ms), 10s + 2ms,
                 10s - 10ms + unseen_interval},
        WakeCase{"unseen_overdue_tick", unseen(9s), 9s + 500ms, 10s},
        WakeCase{"unseen_ignores_the_frame_rate", unseen(9s), 10s + 1ms, 10s + 1ms}));

} // namespace
} // namespace skitter::wake_ups
