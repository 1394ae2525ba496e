// SPDX-License-Identifier: MIT
#include "game/replay_player.h"

#include <algorithm>
#include <vector>

namespace skitter::replay {

namespace {

using namespace std::chrono_literals;

// Advances the clock to `now` running every tick on the way, however far behind it is: a replay
// plays a backlog the recorded game played, and drops only the ones the recording says it
// dropped.
void advanceWithoutStall(GameClock& clock, Time now, GameClock::Runner& runner) {
    // In steps the clock never takes for a stall: each runs the tick due first, so it ends.
    while (const auto next = clock.nextViewTick()) {
        // A lag of at most `max_backlog` is left to the last call below, which also moves the
        // clock on when no tick is due at all.
        if (now - *next <= GameClock::max_backlog) break;
        clock.advanceTo(*next + GameClock::max_backlog, runner);
    }
    clock.advanceTo(now, runner);
}

} // namespace

Player::Player(Recording recording, Time origin)
    : recording_(std::move(recording)), origin_(origin) {}

Time Player::holdBefore(std::size_t next) const {
    if (next >= recording_.events.size()) return recording_.end;
    const Event& e = recording_.events[next];
    if (e.kind == Kind::stall) return e.at - e.put_off - 1ns;
    return e.at;
}

void Player::advanceClock(Host& host, Time game_time) {
    if (game_time <= reached_) return;
    advanceWithoutStall(host.gameClock(), origin_ + game_time, host.tickRunner());
    reached_ = game_time;
}

void Player::advanceTo(Time now, Host& host) {
    if (finished_) return;
    const Time target = std::min(now - origin_, recording_.end);
    const std::vector<Event>& events = recording_.events;
    while (next_ < events.size() && events[next_].at <= target) {
        const Event& e = events[next_];
        if (e.kind == Kind::stall) {
            // The recorded clock had run up to before this tick and then found it too far behind.
            const Time due = e.at - e.put_off;
            advanceClock(host, due - 1ns);
            if (host.gameClock().nextViewTick() != origin_ + due) diverged_ = true;
            if (e.at > reached_) {
                host.gameClock().advanceTo(origin_ + e.at, host.tickRunner());
                reached_ = e.at;
            }
        } else {
            advanceClock(host, e.at);
            host.deliverRecorded(e, origin_ + e.at);
        }
        ++next_;
    }
    advanceClock(host, std::min(target, holdBefore(next_)));
    finished_ = next_ == events.size() && target == recording_.end;
    if (finished_ && on_finish_) on_finish_();
}

std::optional<Time> Player::nextWakeUp(std::optional<Time> view_tick) const {
    if (finished_) return std::nullopt;
    const Time event = next_ < recording_.events.size()
                           ? std::max(recording_.events[next_].at, Time::zero())
                           : recording_.end;
    const Time at = origin_ + event;
    if (view_tick && *view_tick <= origin_ + holdBefore(next_)) return std::min(*view_tick, at);
    return at;
}

} // namespace skitter::replay
