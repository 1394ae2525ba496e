// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"

#include <optional>

// When the window next wakes, as plain arithmetic on the clock's due times: no toolkit type, so
// the rules can be checked case by case without a window.
namespace skitter::wake_ups {

using Time = GameClock::Time;

// While the window is out of sight it wakes at most this often, and often enough that the clock
// never takes the gap between two wake-ups for a stall.
inline constexpr Time unseen_interval = GameClock::max_backlog * 2 / 3;
static_assert(unseen_interval > Time::zero() && unseen_interval < GameClock::max_backlog);

// The tick the next wake-up is for, given the clock's next tick that can change the view and its
// next motion tick: a second tick waits for a motion tick due within a frame after it, so that
// one frame shows both and the second tick's frame never holds back the motion tick's, which may
// show a key.
[[nodiscard]] std::optional<Time> tickToShow(std::optional<Time> view_tick,
                                             std::optional<Time> motion_tick, Time frame_interval);

// What the window knows of its frames when it plans the next wake-up.
struct Frames {
    Time now;
    Time frame_interval; // one refresh of the screen the window is on
    Time last_frame;     // the last wake-up that asked for a paint
    Time last_wake_up;
    bool on_screen = false; // exposed and not fully covered
    bool dirty = false;     // an event changed what the window shows since the last frame
};

// When to wake next for `tick` (the tick to show, or nothing while no tick runs); nothing when
// no wake-up is needed. In sight, a change an event made is painted in the next frame slot and a
// tick wakes the window at its due time, but never twice within one frame. Out of sight the
// ticks alone wake it, a few at a time.
[[nodiscard]] std::optional<Time> next(const Frames& frames, std::optional<Time> tick);

} // namespace skitter::wake_ups
