// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "invariants.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace skitter::testing {

// A game on the clock the game ships with, on a time that the test moves on: the ticks run
// as the window runs them, at their own due times and in its order, and after(event) is called
// once each handler (a run of churn ticks being one) has run. Nothing here waits.
class ClockedGame final : private GameClock::Runner {
  public:
    using Time = GameClock::Time;
    using After = std::function<void(invariants::Event)>;
    // Called just before each second or motion tick, with the timer: a test that scripts the
    // random stream does so here, after the churn has taken what it takes.
    using BeforeTick = std::function<void(TimerId)>;

    ClockedGame(Frmskitter& g, After after, BeforeTick before = {})
        : g_(g), clock_(g, Time::zero()), after_(std::move(after)), before_(std::move(before)) {}

    [[nodiscard]] Time now() const { return now_; }
    [[nodiscard]] const GameClock& clock() const { return clock_; }

    // Moves time on to `t`, running every tick due by then.
    void advanceTo(Time t) {
        now_ = t;
        clock_.advanceTo(now_, *this);
    }
    void advanceBy(Time d) { advanceTo(now_ + d); }

    // Runs a handler that is not a tick (a click, a key) at the present time, then lets the
    // clock follow what it did to the timers.
    template <typename Handler> void input(Handler&& handler, invariants::Event event) {
        std::forward<Handler>(handler)();
        after_(event);
        clock_.follow(now_);
    }

  private:
    void runTicks(TimerId id, std::uint64_t count) override {
        if (id == TimerId::Tmr1) {
            g_.churn(count);
            after_(invariants::Event::Churn);
            return;
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            if (before_) before_(id);
            runTicksOf(g_, id, 1);
            after_(id == TimerId::Tmr2 ? invariants::Event::Second : invariants::Event::Motion);
        }
    }

    Frmskitter& g_;
    GameClock clock_;
    After after_;
    BeforeTick before_;
    Time now_{};
};

} // namespace skitter::testing
