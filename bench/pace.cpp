// SPDX-License-Identifier: MIT
// The pace probe: the real window on the platform it finds (X when DISPLAY is set, else
// offscreen), put into a chosen state through the game's handlers and fields, left to run for a
// few seconds; prints what a user's machine would feel. Not a test: it takes real time.
//
//   pace [--balls N] [--interval MS] [--seconds S] [--screen play|title|paused|over]
//        [--stall S] [--cover]
//
// With --stall, a child process stops the probe with SIGSTOP halfway through the run and lets
// it go on with SIGCONT S seconds later, as a debugger or a suspended machine would.
// With --cover, a window of the probe's own covers the whole screen during the run.
// Set XSERVER_PID to have the X server's CPU measured too. The interval defaults to the one the
// pace table gives for the balls; above 50 balls the second tick sets that one again each second.

#include "app/start_up.h"
#include "play_setup.h"
#include "process_usage.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

using skitter::Frmskitter;
using skitter::GameWindow;
using skitter::TimerId;

struct Options {
    int balls = 320;
    std::optional<int> interval_ms;
    double seconds = 5;
    std::string screen = "play";
    double stall_s = 0;
    bool cover = false;
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: pace [--balls N] [--interval MS] [--seconds S] "
                         "[--screen play|title|paused|over] [--stall S] [--cover]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--cover") {
            o.cover = true;
            continue;
        }
        if (k + 1 >= argc) usage();
        const std::string value = argv[++k];
        if (arg == "--balls") {
            o.balls = std::stoi(value);
        } else if (arg == "--interval") {
            o.interval_ms = std::stoi(value);
        } else if (arg == "--seconds") {
            o.seconds = std::stod(value);
        } else if (arg == "--screen") {
            o.screen = value;
        } else if (arg == "--stall") {
            o.stall_s = std::stod(value);
        } else {
            usage();
        }
    }
    if (o.balls < 0 || o.balls > skitter::ball_count || o.seconds <= 0 || o.stall_s < 0 ||
        (o.screen != "play" && o.screen != "title" && o.screen != "paused" && o.screen != "over")) {
        usage();
    }
    return o;
}

struct Usage {
    double cpu_s = 0;
    long voluntary_switches = 0;
    double xserver_cpu_s = 0;
};

Usage usageNow() {
    Usage u;
    u.cpu_s = skitter::bench::selfCpuSeconds();
    u.voluntary_switches = skitter::bench::voluntarySwitches();
    if (const char* x = std::getenv("XSERVER_PID"))
        u.xserver_cpu_s = skitter::bench::processCpuSeconds(x);
    return u;
}

// Mean time of one paint of the whole window into an image: the frame alone, without the
// copy to the screen.
double fullFrameMs(GameWindow& w) {
    constexpr int runs = 200;
    QImage image(w.size() * w.devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(w.devicePixelRatio());
    const auto before = probe(w).paintTime();
    for (int k = 0; k < runs; ++k)
        w.render(&image);
    return static_cast<double>((probe(w).paintTime() - before).count()) / 1e6 / runs;
}

// Stops this process for a while from a child of its own; only async-signal-safe calls there.
pid_t stallFor(double seconds) {
    const pid_t child = fork();
    if (child == 0) {
        const pid_t parent = getppid();
        kill(parent, SIGSTOP);
        const auto whole = static_cast<time_t>(seconds);
        timespec span{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
        while (nanosleep(&span, &span) != 0) {
        }
        kill(parent, SIGCONT);
        _exit(0);
    }
    return child;
}

// Lets the window run for a while, sleeping in the event loop as it would.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The game's own platform settings, so that the probe measures the game as it runs.
    skitter::setUpPlatform();
    QApplication app(argc, argv);
    skitter::awaitFonts();
    GameWindow w;
    w.show();
    settle(300);

    if (o.screen != "title") skitter::bench::setUpPlay(w, o.balls, o.interval_ms);
    if (o.screen == "paused") {
        QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
        QApplication::sendEvent(probe(w).keyPanel(), &f12);
    } else if (o.screen == "over") {
        probe(w).game().peliloppu();
        probe(w).followGame();
    }
    QWidget cover;
    if (o.cover) {
        // Above the game and every other window, without a window manager's say.
        cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                             Qt::WindowStaysOnTopHint);
        cover.setGeometry(w.screen()->geometry());
        cover.show();
        cover.raise();
    }
    settle(200);

    probe(w).wakeUp(); // so that the churn counted below is only that of the run
    probe(w).resetClockStatistics();
    const auto ticksBefore = [&w] {
        return std::array{probe(w).clock().ticksRun(TimerId::Tmr1),
                          probe(w).clock().ticksRun(TimerId::Tmr2),
                          probe(w).clock().ticksRun(TimerId::Tmr3)};
    };
    const auto ticks0 = ticksBefore();
    const int frames0 = probe(w).framesPainted();
    const long wakeUps0 = probe(w).wakeUps();
    const auto paint0 = probe(w).paintTime();
    const Usage u0 = usageNow();
    QElapsedTimer wall;
    wall.start();
    // Taken before quitting: quit() closes the window first.
    bool seenAtEnd = false;
    QTimer::singleShot(static_cast<int>(o.seconds * 1000), &app, [&w, &seenAtEnd] {
        seenAtEnd = probe(w).onScreen();
        QCoreApplication::quit();
    });
    pid_t staller = -1;
    if (o.stall_s > 0) {
        QTimer::singleShot(static_cast<int>(o.seconds * 500), &app,
                           [&staller, &o] { staller = stallFor(o.stall_s); });
    }
    QApplication::exec();
    if (staller > 0) waitpid(staller, nullptr, 0);
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const Usage u1 = usageNow();
    const int frames = probe(w).framesPainted() - frames0;
    const long wakeUps = probe(w).wakeUps() - wakeUps0;
    const double paintMs = static_cast<double>((probe(w).paintTime() - paint0).count()) / 1e6;
    // On a still screen nothing has run the churn ticks that fell due since the last event; the
    // next event would. Catching up here, after the wake-ups are counted, shows them: 500 a
    // second of game time.
    probe(w).wakeUp();
    const auto ticks1 = ticksBefore();
    const bool ended = o.screen == "play" && !w.game().Pic1.enabled;

    const double fullMs = fullFrameMs(w);
    rusage r{};
    getrusage(RUSAGE_SELF, &r);

    const char* names[3] = {"churn (Tmr1)", "second (Tmr2)", "motion (Tmr3)"};
    std::printf("| pace probe: screen %s, %d balls, motion interval %d ms, %.1f s on %s |  |\n",
                o.screen.c_str(), o.screen == "title" ? 0 : o.balls, w.game().Tmr3.interval_ms,
                elapsed, QApplication::platformName().toStdString().c_str());
    std::printf("|---|---|\n");
    if (o.stall_s > 0) std::printf("| stopped by SIGSTOP halfway, for | %.1f s |\n", o.stall_s);
    std::printf("| the game's window seen at the end | %s |\n", seenAtEnd ? "yes" : "no");
    for (int k = 0; k < 3; ++k) {
        const auto id = static_cast<TimerId>(k);
        std::printf("| %s ticks per second | %.1f |\n", names[k],
                    static_cast<double>(ticks1[static_cast<std::size_t>(k)] -
                                        ticks0[static_cast<std::size_t>(k)]) /
                        elapsed);
        std::printf("| %s largest lag behind its due time | %.2f ms |\n", names[k],
                    static_cast<double>(probe(w).clock().largestLag(id).count()) / 1e6);
        if (id != TimerId::Tmr1) {
            std::printf("| %s most ticks run at one wake-up | %llu |\n", names[k],
                        static_cast<unsigned long long>(probe(w).clock().largestBurst(id)));
        }
    }
    std::printf("| frames painted per second | %.1f |\n", frames / elapsed);
    std::printf("| wake-ups of the window per second | %.1f |\n",
                static_cast<double>(wakeUps) / elapsed);
    std::printf("| voluntary context switches per second, all threads | %.1f |\n",
                static_cast<double>(u1.voluntary_switches - u0.voluntary_switches) / elapsed);
    std::printf("| game CPU | %.2f %% of a core |\n", 100 * (u1.cpu_s - u0.cpu_s) / elapsed);
    if (std::getenv("XSERVER_PID") != nullptr) {
        std::printf("| X server CPU | %.2f %% of a core |\n",
                    100 * (u1.xserver_cpu_s - u0.xserver_cpu_s) / elapsed);
    }
    std::printf("| one full frame, painted into an image | %.3f ms |\n", fullMs);
    if (frames > 0)
        std::printf("| one frame as the run painted it | %.3f ms |\n", paintMs / frames);
    std::printf("| peak RSS | %.1f MB |\n", static_cast<double>(r.ru_maxrss) / 1024);

    // The budgets that this state has, each said met or missed.
    const double gameCpu = 100 * (u1.cpu_s - u0.cpu_s) / elapsed;
    const double xCpu = 100 * (u1.xserver_cpu_s - u0.xserver_cpu_s) / elapsed;
    const bool xKnown = std::getenv("XSERVER_PID") != nullptr;
    const double frameMs = static_cast<double>(probe(w).frameInterval().count()) / 1e6;
    const double lagMs =
        static_cast<double>(probe(w).clock().largestLag(TimerId::Tmr3).count()) / 1e6;
    const double perSecond = static_cast<double>(wakeUps) / elapsed;
    bool header = false;
    const auto budget = [&header](const std::string& what, double measured, const char* unit,
                                  bool met) {
        if (!header) std::printf("\n| budget | measured | |\n|---|---|---|\n");
        header = true;
        std::printf("| %s | %.2f%s | %s |\n", what.c_str(), measured, unit, met ? "met" : "missed");
    };
    const bool play = o.screen == "play" && o.stall_s == 0;
    if (!play && o.stall_s == 0) {
        budget("still screen: at most 2 wake-ups a second", perSecond, "", perSecond <= 2);
        budget("still screen: game CPU under 0.2 %", gameCpu, " %", gameCpu < 0.2);
    } else if (play && o.cover) {
        budget("covered: at most 8 wake-ups a second", perSecond, "", perSecond <= 8);
        budget("covered: game CPU at most 0.35 %", gameCpu, " %", gameCpu <= 0.35);
        budget("covered: no frames", frames / elapsed, " a second", frames == 0);
    } else if (play) {
        budget("frames never above the display rate", frames / elapsed, " a second",
               frames / elapsed <= 1000 / frameMs + 0.5);
        budget("largest lag of a motion tick at most a frame plus 2 ms", lagMs, " ms",
               lagMs <= frameMs + 2);
        if (o.balls == skitter::ball_count && w.game().Tmr3.interval_ms == 1) {
            budget("320 balls at 1 ms: game CPU at most 2 %", gameCpu, " %", gameCpu <= 2);
            if (xKnown)
                budget("320 balls at 1 ms: X server CPU at most 1.5 %", xCpu, " %", xCpu <= 1.5);
        }
        if (o.balls <= 2)
            budget("opening pace, 0 to 2 balls: game CPU at most 0.5 %", gameCpu, " %",
                   gameCpu <= 0.5);
    }
    if (ended) std::printf("\nThe game ended during the run; the figures cover a shorter game.\n");
    return 0;
}
