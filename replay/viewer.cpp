// SPDX-License-Identifier: MIT
#include "replay/viewer.h"

#include "replay/ending_signals.h"

#include <algorithm>
#include <utility>

namespace skitter::replay {

using namespace std::chrono_literals;

namespace {

// The ending signals are the event thread's to take, as on every helper thread: the scout
// inherits them blocked.
template <typename Work> std::jthread withoutEndingSignals(Work&& work) {
    const EndingSignalsHeld held;
    return std::jthread(std::forward<Work>(work));
}

} // namespace

// A viewer without a scout starts out live, and grow() ends that. The bases start at game time
// zero and `wall`.
Viewer::Viewer(Recording recording, Time wall, bool scout, std::function<void()> scouted)
    : player_(std::move(recording)), base_wall_(wall), live_(!scout) {
    if (!scout) return;
    scout_ = player_.scout();
    scouting_ =
        withoutEndingSignals([this, scouted = std::move(scouted)](const std::stop_token& stop) {
            scout_->advanceTo(scout_->length(), stop);
            // A stop asked for by the destructor may have cut the pass short, so it must not be
            // reported as complete.
            if (stop.stop_requested()) return;
            // Set before the call, so that a callback asking for games() already gets the scout's
            // list.
            scouted_ = true;
            if (scouted) scouted();
        });
}

void Viewer::follow(Time recorder_at, Time wall) {
    jump(player_.length(), wall);
    // This may lie past the end so far, and gameTimeAt() holds it back until grow() adds lines.
    // With 10 s recorded and the recorder at 11.4 s, the base is 10.4 s: the replay shows 10 s,
    // then plays on from there.
    base_game_ = std::max(player_.length(), recorder_at - std::chrono::seconds(1));
}

void Viewer::grow(const Recording& lines, Time end, bool ended, bool more) {
    // The position goes on at its pace meanwhile, held only by the end so far: a replay that
    // waited at the end goes on where the new lines put it, and keeps its distance behind the
    // recorder.
    player_.extend(lines, end, ended);
    live_ = more && !ended;
}

Viewer::~Viewer() {
    scouting_.request_stop();
    // The thread uses `scout_` and `scouted_`, and may be inside the callback: what that captures
    // must live until this join returns.
    if (scouting_.joinable()) scouting_.join();
}

Time Viewer::gameTimeAt(Time wall) const {
    if (paused_) return base_game_;
    const Time since = wall - base_wall_;
    // At speed_ 2, 3 s of wall time play 12 s; at -2, 0.75 s. Two branches, because a shift by a
    // negative count is undefined.
    const Time played =
        speed_ >= 0 ? since * (std::int64_t{1} << speed_) : since / (std::int64_t{1} << -speed_);
    return std::clamp(base_game_ + played, Time::zero(), player_.length());
}

// Must come before a change of speed or pause, or the time since the last base would be counted
// again at the new pace: 10 s played at speed 0 would become 20 s on going faster.
void Viewer::rebase(Time wall) {
    // Taken first, since gameTimeAt() still needs the old `base_wall_`.
    base_game_ = gameTimeAt(wall);
    base_wall_ = wall;
}

void Viewer::update(Time wall) {
    player_.advanceTo(gameTimeAt(wall));
}

void Viewer::togglePause(Time wall) {
    // On resuming, only the wall base moves, so the time spent paused is not played.
    rebase(wall);
    paused_ = !paused_;
}

void Viewer::faster(Time wall) {
    rebase(wall);
    speed_ = std::min(speed_ + 1, fastest);
}

void Viewer::slower(Time wall) {
    rebase(wall);
    speed_ = std::max(speed_ - 1, slowest);
}

void Viewer::jump(Time to, Time wall) {
    base_game_ = std::clamp(to, Time::zero(), player_.length());
    base_wall_ = wall;
    player_.seek(base_game_);
}

void Viewer::skip(Time by, Time wall) {
    // Counts from where the last update or jump left the player, not from the game time at `wall`.
    jump(player_.at() + by, wall);
}

void Viewer::seekTo(Time to, Time wall) {
    jump(to, wall);
}

void Viewer::toStart(Time wall) {
    jump(Time::zero(), wall);
}

void Viewer::toEnd(Time wall) {
    jump(player_.length(), wall);
}

void Viewer::previousGame(Time wall) {
    // The start of the game before the one under way (or the recording's start).
    const std::vector<Time>& starts = player_.gameStarts();
    const auto current = std::upper_bound(starts.begin(), starts.end(), player_.at());
    Time to = Time::zero();
    // `current - 1` is the game under way. With starts at 0, 60 and 130 s, a position of 140 s
    // goes to 60 s, and one of 70 s to 0.
    if (current != starts.begin() && current - 1 != starts.begin()) to = *(current - 2);
    jump(to, wall);
}

void Viewer::nextGame(Time wall) {
    const std::vector<Time>& starts = player_.gameStarts();
    const auto next = std::upper_bound(starts.begin(), starts.end(), player_.at());
    if (next != starts.end()) jump(*next, wall);
}

void Viewer::pause(Time wall) {
    rebase(wall);
    paused_ = true;
}

void Viewer::stepForward(Time wall) {
    pause(wall);
    Time to = player_.length();
    if (const auto tick = player_.nextMotionTick()) {
        to = *tick;
    } else if (const auto change = player_.nextChange()) {
        to = *change;
    }
    // Never backwards, even if the target lies before the position.
    jump(std::max(to, player_.at()), wall);
}

void Viewer::stepBack(Time wall) {
    pause(wall);
    jump(player_.previousMotionTick().value_or(Time::zero()), wall);
}

std::vector<GamePlayed> Viewer::games() const {
    // The scout is done with its games once it says so.
    if (scouted_ && scout_ && !scout_->divergence()) return scout_->games();
    return player_.games();
}

std::optional<std::size_t> Viewer::bestGame() const {
    const std::vector<GamePlayed> all = games();
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (!best || all[k].score > all[*best].score) best = k;
    }
    return best;
}

void Viewer::toBestGame(Time wall) {
    if (const auto best = bestGame()) jump(games()[*best].began, wall);
}

std::optional<Time> Viewer::nextWakeUp(Time wall, Time every) const {
    if (paused_ || player_.finished() || player_.divergence()) return std::nullopt;
    const Time now = gameTimeAt(wall);
    // The position shown changes every `every`.
    Time at = (now / every + 1) * every;
    if (const auto change = player_.nextChange()) at = std::min(at, *change);
    at = std::min(at, player_.length());
    // Measured from the base, not from `now`, because the result is added to `base_wall_`.
    const Time ahead = std::max(at - base_game_, Time::zero());
    // Rounded up, so that the wake-up finds the game time reached.
    const std::int64_t factor = std::int64_t{1} << (speed_ >= 0 ? speed_ : -speed_);
    // At speed_ 2, 10 units ahead take (10 + 3) / 4 = 3 wall units, which play 12; plain division
    // gives 2, which play only 8.
    const Time wall_ahead =
        speed_ >= 0 ? Time((ahead.count() + factor - 1) / factor) : ahead * factor;
    return std::max(base_wall_ + wall_ahead, wall);
}

std::string Viewer::status() const {
    std::string out = clockText(player_.at()) + " / " + clockText(player_.length());
    if (speed_ > 0) out += " \u00d7" + std::to_string(1 << speed_);
    if (speed_ < 0) out += " \u00d71/" + std::to_string(1 << -speed_);
    if (paused_) out += " paused";
    // The end of a live recording is only the end so far, so neither "(end)" nor "(cut short)" is
    // shown.
    if (live_ && !player_.divergence()) return out + " live";
    if (const auto& d = player_.divergence()) {
        out += " \u2013 parts from the recording at line " + std::to_string(d->line);
    } else if (player_.finished()) {
        out += player_.recording().cut_short ? " (cut short)" : " (end)";
    }
    return out;
}

} // namespace skitter::replay
