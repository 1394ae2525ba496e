// Measures how many ticks a second the window's timer source really delivers at the game's short
// intervals, next to a precise QTimer, and how evenly they are spaced.
//
//   timer_rate [seconds per run, default 5]

#include "window/tick_source.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One source's results: a time stamp for each handler run, from which print derives both the rate
// and the gaps.
struct Probe {
    std::string name;
    std::vector<Clock::time_point> stamps;
    std::uint64_t wakeUps = 0; // 0 where the source does not count them
    double elapsedS = 0.0;

    void tick() { stamps.push_back(Clock::now()); }
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the time the loop really ran, which the rates are based on.
double runFor(double seconds) {
    // The sources can only deliver while an event loop runs, so this loop is the measurement
    // itself. The quit timer need not fire exactly on time, hence the elapsed time is measured.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    loop.exec();
    return ms(Clock::now() - start) / 1000.0;
}

void print(const Probe& p) {
    std::vector<double> gaps;
    // n stamps give n - 1 gaps; with fewer than two stamps there are none, and the columns show 0.
    for (std::size_t i = 1; i < p.stamps.size(); ++i)
        gaps.push_back(ms(p.stamps[i] - p.stamps[i - 1]));
    std::sort(gaps.begin(), gaps.end());
    const auto at = [&](double q) {
        if (gaps.empty()) return 0.0;
        // Nearest-rank pick from the sorted gaps: of 10 gaps, q = 0.99 gives index 9, the largest,
        // and q = 0.50 index 5. The min keeps the index in range should q reach 1.
        return gaps[std::min(gaps.size() - 1,
                             static_cast<std::size_t>(q * static_cast<double>(gaps.size())))];
    };
    const double runs = static_cast<double>(p.stamps.size());
    std::printf("%-34s %9.1f %8.3f %8.3f %8.3f", p.name.c_str(), runs / p.elapsedS, at(0.50),
                at(0.99), gaps.empty() ? 0.0 : gaps.back());
    // Above 1, one wake-up served several handler runs. The test also avoids a division by zero.
    if (p.wakeUps > 0)
        std::printf(" %9.3f\n", runs / static_cast<double>(p.wakeUps));
    else
        std::printf(" %9s\n", "-");
}

struct Setup {
    std::string name;
    int intervalMs;
};

// Runs the given sources together for the given time and returns their probes.

std::vector<Probe> measureTickSources(const std::vector<Setup>& setups, double seconds) {
    std::vector<Probe> probes(setups.size());
    std::vector<std::unique_ptr<skitter::TickSource>> sources;
    // One tick a millisecond is the fastest pace asked for, plus 100 spare: 5 s reserve 5100
    // stamps, so that growing the vector does not disturb the timing.
    const auto expected = static_cast<std::size_t>(seconds * 1000.0) + 100;
    for (std::size_t i = 0; i < setups.size(); ++i) {
        probes[i].name = setups[i].name;
        probes[i].stamps.reserve(expected);
        // The handler keeps this pointer, so probes must not be resized while the sources exist.
        Probe* probe = &probes[i];
        sources.push_back(std::make_unique<skitter::TickSource>([probe] { probe->tick(); }));
    }
    // Started only once all are built, so that their runs overlap almost entirely.
    for (std::size_t i = 0; i < setups.size(); ++i)
        sources[i]->apply(true, setups[i].intervalMs);
    const double elapsed = runFor(seconds);
    for (std::size_t i = 0; i < setups.size(); ++i) {
        sources[i]->apply(false, setups[i].intervalMs);
        probes[i].wakeUps = sources[i]->wakeUps();
        probes[i].elapsedS = elapsed;
    }
    return probes;
}

// The reference figure; wakeUps stays 0, so its last column prints a dash.
Probe measureQTimer(double seconds) {
    Probe probe;
    probe.name = "QTimer PreciseTimer 1 ms";
    probe.stamps.reserve(static_cast<std::size_t>(seconds * 1000.0) + 100);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { probe.tick(); });
    timer.start();
    probe.elapsedS = runFor(seconds);
    timer.stop();
    return probe;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed; a value
    // already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    double seconds = 5.0;
    if (argc > 1) seconds = std::atof(argv[1]);
    // atof returns 0 for text that is no number, so that ends here too.
    if (seconds <= 0.0) {
        std::fprintf(stderr, "usage: timer_rate [seconds per run, > 0]\n");
        return 2;
    }

    std::printf("%.1f s per run; intervals between handler runs in ms\n\n", seconds);
    std::printf("%-34s %9s %8s %8s %8s %9s\n", "source", "ticks/s", "p50", "p99", "max",
                "runs/wake");
    for (const auto& p : measureTickSources({{"TickSource 1 ms alone", 1}}, seconds))
        print(p);
    for (const auto& p : measureTickSources({{"TickSource 2 ms alone", 2}}, seconds))
        print(p);
    for (const auto& p : measureTickSources(
             {{"TickSource 2 ms (with 1 ms)", 2}, {"TickSource 1 ms (with 2 ms)", 1}}, seconds))
        print(p);
    print(measureQTimer(seconds));
    return 0;
}
