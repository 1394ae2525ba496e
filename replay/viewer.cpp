// SPDX-License-Identifier: MIT
#include "replay/viewer.h"

#include <algorithm>
#include <csignal>
#include <utility>

#include <pthread.h>

namespace skitter::replay {

using namespace std::chrono_literals;

namespace {

// The ending signals are the event thread's to take, as on every helper thread: the scout
// inherits them blocked.
template <typename Work> std::jthread withoutEndingSignals(Work&& work) {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::jthread thread(std::forward<Work>(work));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

} // namespace

Viewer::Viewer(Recording recording, Time wall)
    : player_(std::move(recording)), scout_(player_.scout()),
      scouting_(withoutEndingSignals([this](const std::stop_token& stop) {
          scout_->advanceTo(scout_->length(), stop);
          scouted_ = true;
      })),
      base_wall_(wall) {}

Viewer::~Viewer() {
    scouting_.request_stop();
    if (scouting_.joinable()) scouting_.join();
}

Time Viewer::gameTimeAt(Time wall) const {
    if (paused_) return base_game_;
    const Time since = wall - base_wall_;
    const Time played =
        speed_ >= 0 ? since * (std::int64_t{1} << speed_) : since / (std::int64_t{1} << -speed_);
    return std::clamp(base_game_ + played, Time::zero(), player_.length());
}

void Viewer::rebase(Time wall) {
    base_game_ = gameTimeAt(wall);
    base_wall_ = wall;
}

void Viewer::update(Time wall) {
    player_.advanceTo(gameTimeAt(wall));
}

void Viewer::togglePause(Time wall) {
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
    if (current != starts.begin() && current - 1 != starts.begin()) to = *(current - 2);
    jump(to, wall);
}

void Viewer::nextGame(Time wall) {
    const std::vector<Time>& starts = player_.gameStarts();
    const auto next = std::upper_bound(starts.begin(), starts.end(), player_.at());
    if (next != starts.end()) jump(*next, wall);
}

std::optional<Time> Viewer::nextWakeUp(Time wall) const {
    if (paused_ || player_.finished() || player_.divergence()) return std::nullopt;
    const Time now = gameTimeAt(wall);
    // The position in the title changes every whole second.
    Time at = (now / 1s + 1) * 1s;
    if (const auto change = player_.nextChange()) at = std::min(at, *change);
    at = std::min(at, player_.length());
    const Time ahead = std::max(at - base_game_, Time::zero());
    // Rounded up, so that the wake-up finds the game time reached.
    const std::int64_t factor = std::int64_t{1} << (speed_ >= 0 ? speed_ : -speed_);
    const Time wall_ahead =
        speed_ >= 0 ? Time((ahead.count() + factor - 1) / factor) : ahead * factor;
    return std::max(base_wall_ + wall_ahead, wall);
}

std::string Viewer::status() const {
    std::string out = clockText(player_.at()) + " / " + clockText(player_.length());
    if (speed_ > 0) out += " \u00d7" + std::to_string(1 << speed_);
    if (speed_ < 0) out += " \u00d71/" + std::to_string(1 << -speed_);
    if (paused_) out += " paused";
    if (const auto& d = player_.divergence()) {
        out += " \u2013 parts from the recording at line " + std::to_string(d->line);
    } else if (player_.finished()) {
        out += player_.recording().cut_short ? " (cut short)" : " (end)";
    }
    return out;
}

} // namespace skitter::replay
