// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace skitter::fuzz {

// What the game clock promises, told tick by tick: a second account of the three cadences,
// kept one tick at a time from what the game's timer models say after each handler, against
// which every run of ticks the clock makes is judged. It knows nothing of how the clock finds
// the next tick, batches the churn or drops a backlog; only what the result must be:
//
// - ticks run in game-time order, at equal times in the tie order (churn, second, motion);
// - an enabled timer ticks one interval after it was enabled or given a new interval, then
//   every interval as it stands; a disabled one never ticks, not even when it was due;
// - a timer that the pause key stopped ticks, after the resume, when what was left of its
//   interval at the pause has passed;
// - when an advance finds the second and motion ticks more than the clock's backlog behind,
//   both go on from the advance's time with their phase to each other kept: no tick of either
//   runs later than that behind the time it runs at.
class ClockOracle {
  public:
    using Time = GameClock::Time;

    ClockOracle(const Frmskitter& game, Time now);

    // The owner advances the clock to `now`.
    void beginAdvance(Time now);
    // The clock ran `count` ticks of `id`, the last of them at `last`, within the advance to
    // `now`. "" when that is the run the promises call for.
    [[nodiscard]] std::string ran(TimerId id, std::uint64_t count, Time last, Time now);
    // A handler ended at `t` (a tick at its own time, or an input); the timer models are read.
    void follow(const Frmskitter& game, Time t);
    // After an advance or an input at `now`: the clock says what the account says, and
    // nothing that fell due by `now` was left behind.
    [[nodiscard]] std::string agreesWith(const GameClock& clock, Time now) const;

  private:
    // A cadence counts its ticks from an origin: the n-th tick after it is due n intervals on.
    struct Cadence {
        bool enabled = false;
        int interval_ms = 0;
        Time origin{};
        std::uint64_t ticks = 0; // run since the origin
        // What was left of the interval when a pause stopped the timer.
        std::optional<Time> rest;
    };
    [[nodiscard]] static Time intervalOf(const Cadence& c);
    [[nodiscard]] static Time dueOf(const Cadence& c);
    [[nodiscard]] static std::size_t index(TimerId id) { return static_cast<std::size_t>(id); }

    std::array<Cadence, 3> cadences_{};
    int16_t paused_ = 0;
    // The last tick run: its timer and time.
    std::optional<TimerId> last_id_;
    Time last_time_{};
};

} // namespace skitter::fuzz
