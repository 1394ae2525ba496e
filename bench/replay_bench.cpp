// SPDX-License-Identifier: MIT
// What --check costs: the kept long game as recorded, and ten minutes of the dearest play there
// is, every ball flying at the 1 ms pace.
#include "game/replay_check.h"
#include "game/replay_file.h"
#include "game/replay_player.h"
#include "game/state_hash.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <variant>

namespace {

using namespace skitter;
using namespace std::chrono_literals;
using replay::Time;

// All 320 balls flying up and down the column next to the left wall, the motion tick at 1 ms,
// the player standing clear of them with visit time to spare: ten minutes of full pace with no
// end.
Frmskitter fullPace() {
    Frmskitter g;
    g.Cmdstart_Click();
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        g.Imgpallo[b] = {600, static_cast<float>(1920 + 120 * (b % 52)), true};
        g.balldir[b] = static_cast<int16_t>(b % 2 == 0 ? 1 : 5);
        g.launched[b] = 1;
    }
    g.ballcount = ball_count;
    g.visittime = 30000;
    g.Tmr3 = {true, 1};
    return g;
}

void checkTenMinutesAtFullPace(benchmark::State& state) {
    const Frmskitter start = fullPace();
    replay::Recording recording;
    // A key every quarter second, as a player's hands give them; none moves the player.
    for (Time t = 250ms; t < 10min; t += 250ms)
        recording.events.push_back({.at = t, .kind = replay::Kind::key_up, .code = 39});
    recording.end = 10min;
    for (auto _ : state) {
        replay::PlainHost host(start);
        replay::Player player(recording, Time{});
        player.advanceTo(recording.end, host);
        if (!host.game().Pic1.enabled || host.game().score != 600) state.SkipWithError("ended");
        benchmark::DoNotOptimize(host.game().Imgpallo);
    }
}
BENCHMARK(checkTenMinutesAtFullPace)->Unit(benchmark::kMillisecond);

void checkTheKeptLongGame(benchmark::State& state) {
    const auto read = replay::readFile(SKITTER_GOLDEN_REPLAY);
    if (!std::holds_alternative<replay::Recording>(read)) {
        state.SkipWithError("the kept game does not read");
        return;
    }
    const auto& recording = std::get<replay::Recording>(read);
    for (auto _ : state)
        benchmark::DoNotOptimize(replay::check(recording));
    state.counters["game_s"] = std::chrono::duration<double>(recording.end).count();
}
BENCHMARK(checkTheKeptLongGame)->Unit(benchmark::kMillisecond);

} // namespace
