// SPDX-License-Identifier: MIT
// The start probe: how long a program takes from its start to the first pixels it paints in
// its window, and how much memory it holds at most, against a bare Qt window of the same size.
// Each run starts the programs one after the other under the X server of DISPLAY, waits for the
// first X DAMAGE on the screen after the start, lets the program run on for a second and ends
// it with SIGTERM. Not a test: it takes real time.
//
//   start [--runs N] BARE GAME [BASE_GAME]
//
// Prints the medians and every run's figures, and whether the game meets its budgets: its first
// paint at most 1.10 times the bare window's and its peak RSS at most the bare window's plus
// 4 MB.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double first_paint_ms = -1;
    double peak_rss_mb = -1;
    int status = -1;
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: start [--runs N] BARE GAME [BASE_GAME]\n");
    std::exit(2);
}

// Waits until the X server reports damage or the deadline passes.
bool waitForDamage(Display* d, int damageEvent, Clock::time_point deadline) {
    while (true) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify) return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
}

Run runOnce(Display* d, Damage damage, int damageEvent, const std::string& program) {
    // Nothing else draws on this server: the first damage after the start is the program's.
    XDamageSubtract(d, damage, None, None);
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
    }
    Run run;
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (waitForDamage(d, damageEvent, started + std::chrono::seconds(10))) {
        run.first_paint_ms =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    // Whatever it allocates once it runs counts too.
    usleep(1000 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[(v.size() - 1) / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> programs;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--runs" && k + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++k]));
        } else {
            programs.push_back(arg);
        }
    }
    if (programs.size() < 2 || programs.size() > 3) usage();
    const std::vector<std::string> names{"bare Qt window", "game", "game, before"};

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "start: needs an X server in DISPLAY\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (XDamageQueryExtension(d, &damageEvent, &damageError) == 0) {
        std::fprintf(stderr, "start: the X server has no DAMAGE extension\n");
        return 1;
    }
    // Damage to the root window includes every window on it.
    const Damage damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);

    std::vector<std::vector<Run>> results(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p)
            results[p].push_back(runOnce(d, damage, damageEvent, programs[p]));
    }

    std::printf("| start probe, %d runs, medians | first paint | peak RSS | each run |\n", runs);
    std::printf("|---|---|---|---|\n");
    std::vector<double> paint(programs.size());
    std::vector<double> rss(programs.size());
    bool failed = false;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> ms;
        std::vector<double> mb;
        std::string each;
        for (const Run& r : results[p]) {
            ms.push_back(r.first_paint_ms);
            mb.push_back(r.peak_rss_mb);
            char cell[64];
            std::snprintf(cell, sizeof cell, "%s%.1f ms %.1f MB", each.empty() ? "" : " / ",
                          r.first_paint_ms, r.peak_rss_mb);
            each += cell;
            failed = failed || r.first_paint_ms < 0;
        }
        paint[p] = median(ms);
        rss[p] = median(mb);
        std::printf("| %s | %.1f ms | %.1f MB | %s |\n", names[p].c_str(), paint[p], rss[p],
                    each.c_str());
    }
    std::printf("\n| budget | measured | |\n|---|---|---|\n");
    std::printf("| start: first paint at most 1.10 times the bare window's | %.2f times | %s |\n",
                paint[1] / paint[0], paint[1] <= 1.10 * paint[0] ? "met" : "missed");
    std::printf("| start: peak RSS at most the bare window's + 4 MB | %+.1f MB | %s |\n",
                rss[1] - rss[0], rss[1] <= rss[0] + 4 ? "met" : "missed");
    if (failed) std::printf("\nA program painted nothing within 10 s.\n");
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    return failed ? 1 : 0;
}
