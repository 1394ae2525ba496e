// SPDX-License-Identifier: MIT
// What --check costs: the kept long game as recorded, and ten minutes of the dearest play there
// is, every ball flying at the 1 ms pace.
#include "full_pace.h"

#include "replay/check.h"
#include "replay/player.h"
#include "replay/reader.h"
#include "replay/state_hash.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <variant>

namespace {

using namespace skitter;
using namespace std::chrono_literals;
using replay::Time;

using bench::fullPace;

// A key every quarter second, as a player's hands give them; none moves the player. Without
// sync points: the start state is not the opening one.
replay::Recording tenMinutesAtFullPace() {
    replay::Recording recording;
    recording.format_version = 1;
    for (Time t = 250ms; t < 10min; t += 250ms)
        recording.events.push_back({.at = t, .kind = InputKind::key_up, .code = 39});
    recording.end = 10min;
    return recording;
}

void checkTenMinutesAtFullPace(benchmark::State& state) {
    const Frmskitter start = fullPace();
    const replay::Recording recording = tenMinutesAtFullPace();
    for (auto _ : state) {
        replay::Player player(recording, start);
        player.advanceTo(recording.end);
        if (!player.game().Pic1.enabled || player.game().score != 600) state.SkipWithError("ended");
        benchmark::DoNotOptimize(player.game().Imgpallo);
    }
}

// A seek anywhere in the ten minutes, back or forth, once the scout has passed them and kept
// its copies on the way (as the replay window's does, on a thread of its own, from the moment it
// opens): what a player waits for after Left, Right, Home, End or a game key.
void seekInTenMinutesAtFullPace(benchmark::State& state) {
    replay::Player player(tenMinutesAtFullPace(), fullPace());
    {
        const auto scout = player.scout();
        std::jthread pass([&scout] { scout->advanceTo(10min); });
    }
    // Spread over the whole recording, never twice the same place in a row.
    std::uint64_t x = 12345;
    for (auto _ : state) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const Time to = Time(static_cast<std::int64_t>((x >> 11) % 600'000'000'000ULL));
        player.seek(to);
        if (player.at() != to) state.SkipWithError("the seek fell short");
        benchmark::DoNotOptimize(player.game().Imgpallo);
    }
    state.counters["copies"] = static_cast<double>(player.copiesKept());
}
BENCHMARK(seekInTenMinutesAtFullPace)->Unit(benchmark::kMillisecond);

// A motion tick on or back from anywhere in the ten minutes, once the scout has passed them:
// what `.` and `,` cost a paused replay. Back from just after a copy plays the most.
void stepInTenMinutesAtFullPace(benchmark::State& state) {
    replay::Player player(tenMinutesAtFullPace(), fullPace());
    {
        const auto scout = player.scout();
        std::jthread pass([&scout] { scout->advanceTo(10min); });
    }
    const bool back = state.range(0) != 0;
    std::uint64_t x = 12345;
    for (auto _ : state) {
        state.PauseTiming();
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        player.seek(
            Time(static_cast<std::int64_t>((x >> 11) % 599'000'000'000ULL) + 1'000'000'000));
        state.ResumeTiming();
        const auto to = back ? player.previousMotionTick() : player.nextMotionTick();
        if (!to) state.SkipWithError("no motion tick");
        player.seek(*to);
        benchmark::DoNotOptimize(player.game().Imgpallo);
    }
}
// A fixed count: each step comes after a seek to a place of its own, which is not timed.
BENCHMARK(stepInTenMinutesAtFullPace)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("back")
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// The whole pass of the scout over the ten minutes: until it is through, a seek to ground
// neither player has passed plays there itself.
void scoutTenMinutesAtFullPace(benchmark::State& state) {
    for (auto _ : state) {
        replay::Player player(tenMinutesAtFullPace(), fullPace());
        const auto scout = player.scout();
        scout->advanceTo(10min);
        benchmark::DoNotOptimize(scout->game().Imgpallo);
    }
}
BENCHMARK(scoutTenMinutesAtFullPace)->Unit(benchmark::kMillisecond);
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
