// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace skitter {

enum class TimerId : std::uint8_t { Tmr1, Tmr2, Tmr3 };

// Runs `count` consecutive ticks of one timer's handler on the game: the churn as one step of
// `count`, the second and motion ticks one by one. What a runner does that has nothing else to
// bring in line.
void runTicksOf(Frmskitter& game, TimerId id, std::uint64_t count);

// The game's three timers as deadlines on one monotonic clock. Nothing here wakes anybody: the
// owner calls advanceTo() whenever it is awake anyway (an input event, a frame), and every
// tick that fell due since then runs at its own due time in game time, in time order, each to
// its end before the next one is looked at. A player who sees the game only at frames and acts
// on it only through input cannot tell this from a timer that woke the process.
//
// The cadences follow the game's own timer models: after every tick, and after every other
// handler (the owner calls follow()), a timer that was switched on, or given a new interval,
// starts its cadence afresh from that moment; one that was switched off has no further tick,
// not even one already due. A timer that the pause key stopped goes on, at the resume, with the
// part of its interval that was left at the pause, so that a held F12 cannot starve the second
// tick.
class GameClock {
  public:
    using Time = std::chrono::nanoseconds; // on the owner's monotonic time source

    // Runs `count` consecutive ticks of one timer. Only the churn tick comes with a count above
    // 1: it changes nothing but the random stream, so a run of them is one step.
    class Runner {
      public:
        virtual ~Runner() = default;
        virtual void runTicks(TimerId id, std::uint64_t count) = 0;
    };

    // Ticks due at the same instant run in this order: the churn, the second tick, the motion
    // tick. So a ball launched by the second tick already moves in the motion tick of that
    // instant, and the churn never sits between the two.
    static constexpr std::array<TimerId, 3> tie_order{TimerId::Tmr1, TimerId::Tmr2, TimerId::Tmr3};

    // After a stall longer than this (a stopped process, a suspended machine) the second and
    // motion ticks go on from now rather than playing the backlog as a burst.
    static constexpr Time max_backlog = std::chrono::milliseconds(250);

    // Takes the timers as the game holds them at `now`: an enabled one is due one interval on.
    GameClock(const Frmskitter& game, Time now);
    // The cadences of `times`, on `game` (a copy of the game `times` runs on).
    GameClock(const Frmskitter& game, const GameClock& times);
    // A clock reads the timers of the one game it was made for: a copy would run on the
    // original's game. Copy the game and make its clock with the constructor above.
    GameClock(const GameClock&) = delete;
    GameClock& operator=(const GameClock&) = delete;
    ~GameClock() = default;
    // Takes the cadences of `times`, keeping its own game (which now holds a copy of the game
    // `times` runs on).
    // `shift` is added to each of its times: a clock of game times taken onto a monotonic one.
    void takeTimesOf(const GameClock& times, Time shift = {});

    // Runs every tick due up to `now`.
    void advanceTo(Time now, Runner& runner);

    // After a handler that is not a tick ran at `now`: the timers it switched or re-timed take
    // effect from `now`.
    void follow(Time now);

    // The game time of the tick being run, or else of the last advance or follow.
    [[nodiscard]] Time gameTime() const { return game_time_; }

    // When the timer is next due; nothing while it is disabled.
    [[nodiscard]] std::optional<Time> nextDue(TimerId id) const;
    // The interval of the cadence, as last followed.
    [[nodiscard]] int intervalMs(TimerId id) const { return of(id).interval_ms; }
    // How far advancing to `now` would put off the second and motion ticks, when that is a
    // stall (a backlog longer than max_backlog, which the clock drops); nothing otherwise. The
    // one statement of the stall rule: the clock, the recording and the replay all ask here.
    [[nodiscard]] std::optional<Time> stallIf(Time now) const;
    // The earlier of the second and motion ticks' next due times: the next tick that can change
    // what the player sees. Nothing on the title, paused and game-over screens.
    [[nodiscard]] std::optional<Time> nextViewTick() const;

    // Ticks run since the clock started, the largest delay of one behind its due time, and the
    // most that one advance ran: a burst the player would see as a jump.
    [[nodiscard]] std::uint64_t ticksRun(TimerId id) const { return of(id).ticks_run; }
    [[nodiscard]] Time largestLag(TimerId id) const { return of(id).largest_lag; }
    [[nodiscard]] std::uint64_t largestBurst(TimerId id) const { return of(id).largest_burst; }
    void resetStatistics();

  private:
    struct Cadence {
        bool enabled = false;
        int interval_ms = 0;
        Time due{};
        // What was left of the interval when the pause key stopped the timer.
        std::optional<Time> left_at_pause;
        std::uint64_t ticks_run = 0;
        Time largest_lag{};
        std::uint64_t largest_burst = 0;
    };

    [[nodiscard]] static Time intervalOf(const Cadence& c);
    [[nodiscard]] const Timer& model(TimerId id) const;
    [[nodiscard]] Cadence& of(TimerId id) { return cadences_[static_cast<std::size_t>(id)]; }
    [[nodiscard]] const Cadence& of(TimerId id) const {
        return cadences_[static_cast<std::size_t>(id)];
    }
    [[nodiscard]] std::optional<TimerId> earliest() const;
    void dropBacklog(Time now);
    void runDue(TimerId id, Time now, Runner& runner);

    const Frmskitter& game_;
    std::array<Cadence, 3> cadences_{};
    Time game_time_{};
    int16_t paused_ = 0; // the game's pause flag as last followed
};

} // namespace skitter
