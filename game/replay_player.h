// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "game/input.h"
#include "game/replay_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace skitter::replay {

// What a replay drives: the window, or a plain game for a check.
class Host {
  public:
    virtual ~Host() = default;
    virtual GameClock& gameClock() = 0;
    virtual GameClock::Runner& tickRunner() = 0;
    // Runs the handler of `input` at `now` and lets the clock follow.
    virtual void deliverRecorded(const Event& input, Time now) = 0;
};

// A plain game on a simulated clock that starts at 0, from the state given: what a check
// replays into.
class PlainHost final : public Host, private GameClock::Runner {
  public:
    explicit PlainHost(Frmskitter start = {}) : game_(std::move(start)) {}
    GameClock& gameClock() override { return clock_; }
    GameClock::Runner& tickRunner() override { return *this; }
    void deliverRecorded(const Event& input, Time now) override {
        if (reachesHandler(game_, input)) deliverTo(game_, input);
        clock_.follow(now);
    }
    [[nodiscard]] const Frmskitter& game() const { return game_; }

  private:
    void runTicks(TimerId id, std::uint64_t count) override { runTicksOf(game_, id, count); }

    Frmskitter game_;
    GameClock clock_{game_, Time{0}};
};

// Plays a recording into a host, up to any game time it is asked for.
class Player {
  public:
    // `origin`: the moment the host's window opened, on the host clock's time source.
    Player(Recording recording, Time origin);

    // Runs the recorded game up to game time `now` (no further than its end): the ticks, the
    // recorded stalls and the inputs, in their order.
    void advanceTo(Time now, Host& host);

    // When the host next has something to do, given when its clock next runs a tick that the
    // player sees: that tick unless a recorded stall or the end holds it back, or the next
    // recorded event. Times on the host clock's source.
    [[nodiscard]] std::optional<Time> nextWakeUp(std::optional<Time> view_tick) const;

    [[nodiscard]] bool finished() const { return finished_; }
    // Called once, when the replay has reached the recording's end.
    void onFinish(std::function<void()> call) { on_finish_ = std::move(call); }
    // Set when the replay could not follow the recording: a stall that found the clock in
    // another state than the recorded one. The summary then differs too.
    [[nodiscard]] bool diverged() const { return diverged_; }
    [[nodiscard]] const Recording& recording() const { return recording_; }

  private:
    // How far the clock may run before the next event: a stall puts off the tick it found due,
    // which must not run before it.
    [[nodiscard]] Time holdBefore(std::size_t next) const;
    void advanceClock(Host& host, Time game_time);

    Recording recording_;
    Time origin_;
    std::size_t next_ = 0;
    Time reached_{-1};
    bool finished_ = false;
    bool diverged_ = false;
    std::function<void()> on_finish_;
};

} // namespace skitter::replay
