// SPDX-License-Identifier: MIT
#include "replay/player.h"

#include "replay/state_hash.h"

#include <algorithm>
#include <utility>

namespace skitter::replay {

namespace {

using namespace std::chrono_literals;

// Advances the clock to `now` running every tick on the way, however far behind it is: a replay
// plays a backlog the recorded game played, and drops only the ones the recording says it
// dropped.
void advanceWithoutStall(GameClock& clock, Time now, GameClock::Runner& runner) {
    // In steps the clock never takes for a stall: each runs the tick due first, so it ends.
    while (clock.stallIf(now)) {
        clock.advanceTo(*clock.nextViewTick() + GameClock::max_backlog, runner);
    }
    clock.advanceTo(now, runner);
}

std::string inputText(const Input& e) {
    std::string line = eventLine(e);
    line.pop_back();
    return line.substr(line.find(' ') + 1);
}

} // namespace

Player::Player(Recording recording, Frmskitter start, Seeks seeks)
    : recording_(std::make_shared<Recording>(std::move(recording))), game_(std::move(start)),
      copies_(std::make_shared<Copies>()) {
    for (const Input& e : recording_->events) {
        if (e.kind == InputKind::start) starts_.push_back(e.at);
    }
    const auto longest = static_cast<std::int64_t>(max_copies) - 1;
    const Time spread = (recording_->end + Time(longest - 1)) / longest;
    copies_->every =
        std::max(least_copy_interval, Time(std::chrono::ceil<std::chrono::milliseconds>(spread)));
    if (seeks == Seeks::yes) copies_->list.emplace_back(game_, clock_, pos_);
}

Player::Player(const Player& main, const Copy& start)
    : recording_(main.recording_), starts_(main.starts_), game_(start.game),
      clock_(game_, start.clock), pos_(start.pos), copies_(main.copies_) {}

std::unique_ptr<Player> Player::scout() const {
    const std::scoped_lock lock(copies_->mutex);
    // Not make_unique: the constructor is private. A scout keeps copies for seeks.
    if (copies_->list.empty()) return nullptr;
    return std::unique_ptr<Player>(new Player(*this, copies_->list.front()));
}

std::size_t Player::copiesKept() const {
    const std::scoped_lock lock(copies_->mutex);
    return copies_->list.size();
}

void Player::keepCopy() {
    const std::scoped_lock lock(copies_->mutex);
    // A player that keeps none has not even the first.
    if (copies_->list.empty()) return;
    const auto k = static_cast<std::size_t>(pos_.at / copies_->every);
    if (k == copies_->list.size()) copies_->list.emplace_back(game_, clock_, pos_);
}

bool Player::finished() const {
    return pos_.at >= recording_->end && pos_.next == recording_->events.size();
}

Time Player::holdBefore(std::size_t next) const {
    if (next >= recording_->events.size()) return recording_->end;
    const Input& e = recording_->events[next];
    if (e.kind == InputKind::stall) return e.at - e.put_off - 1ns;
    return e.at;
}

void Player::advanceClock(Time game_time) {
    if ((pos_.reached && game_time <= *pos_.reached) || pos_.divergence) return;
    advanceWithoutStall(clock_, game_time, *this);
    pos_.reached = game_time;
}

void Player::runTicks(TimerId id, std::uint64_t count) {
    if (pos_.divergence) return;
    ++changes_;
    runTicksOf(game_, id, count);
    if (id == TimerId::Tmr1) return;
    if (id == TimerId::Tmr3) pos_.motion = {pos_.motion[1], clock_.gameTime()};
    if (id == TimerId::Tmr2 && recording_->format_version >= sync_format_version)
        checkSync(clock_.gameTime());
    if (pos_.in_game && game_.Cmdnew.visible) {
        GamePlayed& g = pos_.games.back();
        g.lasted = clock_.gameTime() - g.began;
        g.score = game_.score;
        g.balls = game_.ballcount;
        g.over = true;
        pos_.in_game = false;
    }
}

void Player::checkSync(Time tick) {
    const std::vector<Input>& events = recording_->events;
    while (pos_.sync < events.size() && events[pos_.sync].kind != InputKind::sync)
        ++pos_.sync;
    if (pos_.sync == events.size()) {
        // A recording cut short may stop before the sync line of its last tick.
        if (recording_->cut_short) return;
        diverge(lineOf(events.size()), tick,
                "the replay has a second tick at " + clockText(tick, true) +
                    " that the recording has no sync point for");
        return;
    }
    const Input& s = events[pos_.sync];
    if (s.at != tick || s.hash != stateHash(game_)) {
        diverge(lineOf(pos_.sync), std::min(s.at, tick),
                s.at != tick ? "the recording's second tick at " + clockText(s.at, true) +
                                   " comes at " + clockText(tick, true) + " in the replay"
                             : "the state at the second tick of " + clockText(tick, true) +
                                   " differs from the recorded one");
        return;
    }
    pos_.agreed = tick;
    pos_.agreed_line = lineOf(pos_.sync);
    ++pos_.sync;
}

void Player::diverge(std::size_t line, Time to, std::string message) {
    if (pos_.divergence) return;
    pos_.divergence = Divergence{line, pos_.agreed, to, pos_.agreed_line, std::move(message)};
}

void Player::step(Time target) {
    const std::vector<Input>& events = recording_->events;
    while (pos_.next < events.size() && events[pos_.next].at <= target && !pos_.divergence) {
        const Input& e = events[pos_.next];
        const std::size_t line = lineOf(pos_.next);
        switch (e.kind) {
        case InputKind::stall: {
            // The recorded clock had run up to before this tick and then found it too far
            // behind.
            const Time due = e.at - e.put_off;
            advanceClock(due - 1ns);
            if (pos_.divergence) return;
            if (clock_.nextViewTick() != due) {
                diverge(line, e.at,
                        "the recorded stall finds no tick due at " + clockText(due, true));
                return;
            }
            if (!pos_.reached || e.at > *pos_.reached) {
                clock_.advanceTo(e.at, *this);
                pos_.reached = e.at;
            }
            break;
        }
        case InputKind::sync:
            advanceClock(e.at);
            if (pos_.divergence) return;
            if (pos_.sync <= pos_.next) {
                diverge(line, e.at,
                        "the recording has a second tick at " + clockText(e.at, true) +
                            " that the replay has not");
                return;
            }
            break;
        case InputKind::start:
        case InputKind::new_game:
        case InputKind::key_down:
        case InputKind::key_up:
            advanceClock(e.at);
            if (pos_.divergence) return;
            // The window hands an input to the game only where one can reach it: one that
            // could not means the replay went another way than the recorded game.
            if (!reachesHandler(game_, e)) {
                diverge(line, e.at,
                        "'" + inputText(e) + "' at " + clockText(e.at, true) +
                            " could not reach the game (" +
                            (e.kind == InputKind::start      ? "Start is hidden"
                             : e.kind == InputKind::new_game ? "New game is hidden"
                                                             : "the key panel is off") +
                            ")");
                return;
            }
            ++changes_;
            deliverTo(game_, e);
            clock_.follow(e.at);
            if (e.kind == InputKind::start) {
                pos_.games.push_back({.began = e.at});
                pos_.in_game = true;
            }
            break;
        }
        ++pos_.next;
    }
    if (pos_.divergence) return;
    advanceClock(std::min(target, holdBefore(pos_.next)));
    pos_.at = std::max(pos_.at, target);
}

void Player::advanceTo(Time at, const std::stop_token& stop) {
    const Time target = std::min(at, recording_->end);
    const Time every = copies_->every;
    // In steps that stop at every copy, to keep the ones not kept yet.
    while (pos_.at < target && !pos_.divergence && !stop.stop_requested()) {
        const Time copy_at = (pos_.at / every + 1) * every;
        step(std::min(target, copy_at));
        if (pos_.at == copy_at && !pos_.divergence) keepCopy();
    }
    if (target <= Time::zero() && pos_.next < recording_->events.size()) step(target);
}

void Player::seek(Time at) {
    const Time target = std::clamp(at, Time::zero(), recording_->end);
    // A player without copies goes forth only.
    if (const std::scoped_lock lock(copies_->mutex); !copies_->list.empty()) {
        const std::deque<Copy>& list = copies_->list;
        const auto k = std::min(static_cast<std::size_t>(target / copies_->every), list.size() - 1);
        // From the nearest copy at or before the target, unless the game is already between the
        // two.
        if (target < pos_.at || pos_.at < list[k].pos.at) {
            const Copy& c = list[k];
            game_ = c.game;
            clock_.takeTimesOf(c.clock);
            pos_ = c.pos;
            ++changes_;
        }
    }
    advanceTo(target);
}

void Player::extend(const Recording& lines, Time end, bool ended) {
    Recording& r = *recording_;
    // The header may come after the player was made.
    r.format_version = lines.format_version;
    r.program_version = lines.program_version;
    for (std::size_t k = r.events.size(); k < lines.events.size(); ++k) {
        r.events.push_back(lines.events[k]);
        if (lines.events[k].kind == InputKind::start) starts_.push_back(lines.events[k].at);
    }
    r.end = std::max(r.end, end);
    r.cut_short = !ended;
    if (ended) r.summary = lines.summary;
    ++changes_;
}

std::optional<Time> Player::nextChange() const {
    if (finished() || pos_.divergence) return std::nullopt;
    const Time event = pos_.next < recording_->events.size()
                           ? std::max(recording_->events[pos_.next].at, Time::zero())
                           : recording_->end;
    const auto tick = clock_.nextViewTick();
    if (tick && *tick <= holdBefore(pos_.next)) return std::max(std::min(*tick, event), pos_.at);
    return std::max(event, pos_.at);
}

std::optional<Time> Player::previousMotionTick() const {
    // The tick of this very moment is the frame shown: the one before it.
    if (pos_.motion[1] && *pos_.motion[1] < pos_.at) return pos_.motion[1];
    return pos_.motion[0];
}

std::vector<GamePlayed> Player::games() const {
    std::vector<GamePlayed> out = pos_.games;
    if (pos_.in_game) {
        GamePlayed& g = out.back();
        g.lasted = pos_.at - g.began;
        g.score = game_.score;
        g.balls = game_.ballcount;
    }
    return out;
}

} // namespace skitter::replay
