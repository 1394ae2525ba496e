// SPDX-License-Identifier: MIT
#include "game/game_clock.h"

#include <algorithm>

namespace skitter {

void runTicksOf(Frmskitter& game, TimerId id, std::uint64_t count) {
    switch (id) {
    case TimerId::Tmr1:
        game.churn(count);
        return;
    case TimerId::Tmr2:
        for (std::uint64_t k = 0; k < count; ++k)
            game.Tmr2_Timer();
        return;
    case TimerId::Tmr3:
        for (std::uint64_t k = 0; k < count; ++k)
            game.Tmr3_Timer();
        return;
    }
}

GameClock::GameClock(const Frmskitter& game, Time now)
    : game_(game), game_time_(now), paused_(game.paused) {
    for (const TimerId id : tie_order) {
        Cadence& c = of(id);
        c.enabled = model(id).enabled;
        c.interval_ms = model(id).interval_ms;
        c.due = now + intervalOf(c);
    }
}

GameClock::GameClock(const Frmskitter& game, const GameClock& times)
    : game_(game), cadences_(times.cadences_), game_time_(times.game_time_),
      paused_(times.paused_) {}

void GameClock::takeTimesOf(const GameClock& times, Time shift) {
    cadences_ = times.cadences_;
    for (Cadence& c : cadences_)
        c.due += shift;
    game_time_ = times.game_time_ + shift;
    paused_ = times.paused_;
}

GameClock::Time GameClock::intervalOf(const Cadence& c) {
    // An interval below 1 ms would stand still in time; the fastest the game asks for is 1 ms.
    return std::chrono::milliseconds(std::max(c.interval_ms, 1));
}

const Timer& GameClock::model(TimerId id) const {
    switch (id) {
    case TimerId::Tmr1:
        return game_.Tmr1;
    case TimerId::Tmr2:
        return game_.Tmr2;
    case TimerId::Tmr3:
        break;
    }
    return game_.Tmr3;
}

std::optional<GameClock::Time> GameClock::nextDue(TimerId id) const {
    const Cadence& c = of(id);
    if (!c.enabled) return std::nullopt;
    return c.due;
}

std::optional<GameClock::Time> GameClock::nextViewTick() const {
    const auto second = nextDue(TimerId::Tmr2);
    const auto motion = nextDue(TimerId::Tmr3);
    if (second && motion) return std::min(*second, *motion);
    return second ? second : motion;
}

std::optional<TimerId> GameClock::earliest() const {
    std::optional<TimerId> found;
    for (const TimerId id : tie_order) {
        const Cadence& c = of(id);
        // Strictly earlier only: at equal times the one first in the tie order keeps its place.
        if (c.enabled && (!found || c.due < of(*found).due)) found = id;
    }
    return found;
}

void GameClock::advanceTo(Time now, Runner& runner) {
    dropBacklog(now);
    std::array<std::uint64_t, 3> before{};
    for (std::size_t k = 0; k < cadences_.size(); ++k)
        before[k] = cadences_[k].ticks_run;
    while (const auto id = earliest()) {
        if (of(*id).due > now) break;
        runDue(*id, now, runner);
    }
    for (std::size_t k = 0; k < cadences_.size(); ++k) {
        Cadence& c = cadences_[k];
        c.largest_burst = std::max(c.largest_burst, c.ticks_run - before[k]);
    }
    game_time_ = now;
}

std::optional<GameClock::Time> GameClock::stallIf(Time now) const {
    const auto next = nextViewTick();
    if (!next || now - *next <= max_backlog) return std::nullopt;
    return now - *next;
}

void GameClock::dropBacklog(Time now) {
    const auto stall = stallIf(now);
    if (!stall) return;
    // Both go on from now with their phase to each other kept, as if the stall had been a pause.
    const Time behind = *stall;
    for (const TimerId id : {TimerId::Tmr2, TimerId::Tmr3}) {
        if (of(id).enabled) of(id).due += behind;
    }
}

void GameClock::runDue(TimerId id, Time now, Runner& runner) {
    Cadence& c = of(id);
    const Time interval = intervalOf(c);
    const Time first = c.due;
    std::uint64_t count = 1;
    if (id == TimerId::Tmr1) {
        // Every churn tick due before the next game tick (or with it: the churn goes first at a
        // tie) is one run: nothing else can happen between them.
        Time until = now;
        if (const auto next = nextViewTick()) until = std::min(until, *next);
        count = static_cast<std::uint64_t>((until - first) / interval) + 1;
    }
    const Time last = first + interval * static_cast<std::int64_t>(count - 1);
    c.due = last + interval;
    c.ticks_run += count;
    c.largest_lag = std::max(c.largest_lag, now - first);
    game_time_ = last;
    runner.runTicks(id, count);
    follow(last);
}

void GameClock::follow(Time now) {
    const bool pausing = paused_ == 0 && game_.paused != 0;
    const bool resuming = paused_ != 0 && game_.paused == 0;
    for (const TimerId id : tie_order) {
        Cadence& c = of(id);
        const Timer& m = model(id);
        if (c.enabled && !m.enabled) {
            c.enabled = false;
            c.left_at_pause.reset();
            if (pausing) c.left_at_pause = std::max(c.due - now, Time::zero());
        } else if (!c.enabled && m.enabled) {
            c.enabled = true;
            c.interval_ms = m.interval_ms;
            c.due = now + (resuming && c.left_at_pause ? *c.left_at_pause : intervalOf(c));
            c.left_at_pause.reset();
        } else if (m.interval_ms != c.interval_ms) {
            // Only a new value restarts the cadence: assigning the interval it has changes nothing.
            c.interval_ms = m.interval_ms;
            if (c.enabled) c.due = now + intervalOf(c);
        }
    }
    paused_ = game_.paused;
    game_time_ = now;
}

void GameClock::resetStatistics() {
    for (Cadence& c : cadences_) {
        c.ticks_run = 0;
        c.largest_lag = Time::zero();
        c.largest_burst = 0;
    }
}

} // namespace skitter
