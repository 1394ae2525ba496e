// SPDX-License-Identifier: MIT
#include "game/frmskitter.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace {

using skitter::Frmskitter;

// A field with every ball flying. They start a step inside the walls, so that none runs out of
// the field from a wall it stands on with its code pointing outwards.
Frmskitter busyField() {
    Frmskitter g;
    g.Cmdstart_Click();
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        g.Imgpallo[b] = {static_cast<float>(600 + 120 * (b % 100)),
                         static_cast<float>(1920 + 120 * (b / 100)), true};
        g.balldir[b] = static_cast<int16_t>(1 + b % 8);
        g.launched[b] = 1;
    }
    return g;
}

void motionTick(benchmark::State& state) {
    // A ball reaches the player every few dozen ticks; starting over is a copy, not a rebuild,
    // so that the tick rather than setting up the field is what is timed.
    const Frmskitter start = busyField();
    Frmskitter g = start;
    for (auto _ : state) {
        g.Tmr3_Timer();
        if (!g.Pic1.enabled) g = start;
        benchmark::DoNotOptimize(g.Imgpallo);
    }
}
BENCHMARK(motionTick);

void secondTick(benchmark::State& state) {
    Frmskitter g;
    g.Cmdstart_Click();
    for (auto _ : state) {
        g.Tmr2_Timer();
        if (g.visittime < 2 || g.ballcount > 300) {
            state.PauseTiming();
            g = Frmskitter{};
            g.Cmdstart_Click();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(g.Imgnuoli);
    }
}
BENCHMARK(secondTick);

void churnTick(benchmark::State& state) {
    Frmskitter g;
    for (auto _ : state) {
        g.Tmr1_Timer();
        benchmark::DoNotOptimize(g.pick);
    }
}
BENCHMARK(churnTick);

// Start after a day on the title screen: 43,200,000 churn ticks made up at once.
void churnDay(benchmark::State& state) {
    Frmskitter g;
    for (auto _ : state) {
        g.churn(24ull * 60 * 60 * 1000 / skitter::churn_interval_ms);
        benchmark::DoNotOptimize(g.rnd);
    }
}
BENCHMARK(churnDay);

} // namespace
