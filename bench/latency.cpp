// SPDX-License-Identifier: MIT
// The latency probe: how long an arrow key takes to show on screen. A child process runs the
// real window under X in a game in play; this process presses the arrows through XTest at
// phases spread evenly over the motion tick, waits for X DAMAGE on the window, and reads the
// player's pixels until they change. Not a test: it takes real time.
//
//   latency [--balls N] [--interval MS] [--presses N]
//
// Prints the median, p90, p99 and largest delay, a histogram in 5 ms bins, and, from the
// motion tick's cadence and the key's arrival that the child reports, how many presses showed
// later than the first motion tick after the key reached the game, plus 2 ms.

#include "app/start_up.h"
#include "paint/pictures.h"
#include "play_setup.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
// Xlib names its event types with macros that hide Qt's; this file needs only Qt's.
#undef KeyPress

#include <poll.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using skitter::GameWindow;
using skitter::TimerId;

struct Options {
    int balls = 0;
    std::optional<int> interval_ms;
    int presses = 200;
};

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: latency [--balls N] [--interval MS] [--presses N]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int k = 1; k + 1 < argc || k < argc; k += 2) {
        if (k + 1 >= argc) usage();
        const std::string arg = argv[k];
        const int value = std::stoi(argv[k + 1]);
        if (arg == "--balls") {
            o.balls = value;
        } else if (arg == "--interval") {
            o.interval_ms = value;
        } else if (arg == "--presses") {
            o.presses = value;
        } else {
            usage();
        }
    }
    if (o.balls < 0 || o.balls > skitter::ball_count || o.presses < 1) usage();
    return o;
}

double monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What the child tells the parent once the game runs.
struct Report {
    unsigned long window = 0;
    double motion_due_ms = 0; // one due time of the motion tick, on CLOCK_MONOTONIC
    int interval_ms = 0;
    double frame_ms = 0; // one display frame
    int player_x = 0;
    int player_y = 0;
};

// When a press reached the game's process, numbered from 0 in the order they came.
struct Arrival {
    long press = 0;
    double at = 0;
};

// The game, in a process of its own: runs until the parent closes `control`.
// Tells the parent when each arrow press reached the game's process.
class KeyTimes : public QObject {
  public:
    explicit KeyTimes(int fd) : fd_(fd) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            const Arrival arrival{count_++, monotonicMs()};
            if (write(fd_, &arrival, sizeof arrival) != static_cast<ssize_t>(sizeof arrival))
                std::_Exit(1);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    int fd_;
    long count_ = 0;
};

// The arrival of press `press`, waiting up to a second for it; none when it never came. The
// arrivals of earlier presses still in the pipe are passed over, so that no press is paired
// with another's arrival.
std::optional<double> arrivalOf(int fd, long press) {
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) return std::nullopt;
        Arrival arrival;
        if (read(fd, &arrival, sizeof arrival) != static_cast<ssize_t>(sizeof arrival))
            return std::nullopt;
        if (arrival.press == press) return arrival.at;
        if (arrival.press > press) return std::nullopt;
    }
}

[[noreturn]] void runGame(int argc, char** argv, const Options& o, int reportFd, int control,
                          int keysFd) {
    skitter::setUpPlatform(); // the game's own platform settings
    QApplication app(argc, argv);
    skitter::awaitFonts();
    KeyTimes keyTimes(keysFd);
    app.installEventFilter(&keyTimes);
    GameWindow w;
    w.show();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    skitter::bench::setUpPlay(w, o.balls, o.interval_ms);
    // The probe takes longer than a visit time, and a ball launched at random could end the
    // game: the visit time is filled up, and every marker taken away before its ball flies.
    // Left to the next frame to show, with whatever else it shows: a frame of their own would
    // hold back the next tick's.
    QTimer keepGoing;
    QObject::connect(&keepGoing, &QTimer::timeout, &w, [&w] {
        skitter::Frmskitter& g = probe(w).game();
        g.visittime = 30;
        g.Lblvat2.caption = skitter::numberText(30);
        for (skitter::Sprite& marker : g.Imgnuoli)
            marker.visible = false;
    });
    keepGoing.start(250);
    w.activateWindow();
    QTimer::singleShot(300, &app, [&] {
        Report r;
        r.window = static_cast<unsigned long>(w.windowHandle()->winId());
        r.motion_due_ms =
            static_cast<double>(
                probe(w).clock().nextDue(TimerId::Tmr3).value_or(GameWindow::Time{}).count()) /
            1e6;
        r.interval_ms = probe(w).clock().intervalMs(TimerId::Tmr3);
        r.frame_ms = static_cast<double>(probe(w).frameInterval().count()) / 1e6;
        r.player_x = skitter::layout::px(w.game().Imgpelaaja.left);
        r.player_y = skitter::layout::px(w.game().Imgpelaaja.top);
        if (write(reportFd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::_Exit(1);
        close(reportFd);
    });
    QSocketNotifier closed(control, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QApplication::exec();
    std::_Exit(w.game().Pic1.enabled ? 0 : 3);
}

// The pixels of a rectangle of the window, as the X server holds them.
std::vector<unsigned long> pixels(Display* d, Window w, int x, int y, int width, int height) {
    std::vector<unsigned long> out;
    XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(static_cast<std::size_t>(width * height));
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i)
            out.push_back(XGetPixel(image, i, j));
    }
    XDestroyImage(image);
    return out;
}

constexpr int figure = skitter::layout::figure_px;
constexpr int band_left = 32;
constexpr int band_width = 905;

// Where the player's picture stands in its rows, or -1.
int findPlayer(const std::vector<unsigned long>& band, const std::vector<unsigned long>& picture) {
    for (int x = 0; x + figure <= band_width; ++x) {
        bool same = true;
        for (int j = 0; j < figure && same; ++j) {
            for (int i = 0; i < figure && same; ++i) {
                same = band[static_cast<std::size_t>(j * band_width + x + i)] ==
                       picture[static_cast<std::size_t>(j * figure + i)];
            }
        }
        if (same) return band_left + x;
    }
    return -1;
}

// Waits up to `ms` for the X server to report damage to the window; true if it did.
bool waitForDamage(Display* d, int damageEvent, double untilMs) {
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damageEvent + XDamageNotify) return true;
        }
        const double left = untilMs - monotonicMs();
        if (left <= 0) return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv{static_cast<time_t>(left / 1000),
                   static_cast<suseconds_t>(std::fmod(left, 1000.0) * 1000)};
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(k, v.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "latency: needs an X display (DISPLAY)\n");
        return 1;
    }
    std::array<int, 2> report{};
    std::array<int, 2> control{};
    std::array<int, 2> keys{};
    if (pipe(report.data()) != 0 || pipe(control.data()) != 0 || pipe(keys.data()) != 0) return 1;
    const pid_t game = fork();
    if (game == 0) {
        close(report[0]);
        close(control[1]);
        close(keys[0]);
        runGame(argc, argv, o, report[1], control[0], keys[1]);
    }
    close(report[1]);
    close(control[0]);
    close(keys[1]);
    Report r;
    if (read(report[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        std::fprintf(stderr, "latency: the game did not start\n");
        return 1;
    }

    Display* d = XOpenDisplay(nullptr);
    int damageEvent = 0;
    int damageError = 0;
    int xtest[4] = {};
    if (d == nullptr || !XDamageQueryExtension(d, &damageEvent, &damageError) ||
        !XTestQueryExtension(d, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fprintf(stderr, "latency: needs an X server with DAMAGE and XTEST\n");
        return 1;
    }
    const Window window = r.window;
    XDamageCreate(d, window, XDamageReportRawRectangles);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    const std::array<KeyCode, 2> arrows{XKeysymToKeycode(d, XK_Right),
                                        XKeysymToKeycode(d, XK_Left)};
    XSync(d, False);

    // The player's picture as the window draws it, in the X server's 24-bit pixels.
    std::vector<unsigned long> picture;
    const QImage player = skitter::pictures::player();
    for (int j = 0; j < figure; ++j) {
        for (int i = 0; i < figure; ++i)
            picture.push_back(player.pixel(i, j) & 0xffffffu);
    }
    int x = r.player_x;
    std::mt19937 random(20261223);
    // Spread over two motion intervals and several display frames alike.
    std::uniform_real_distribution<double> phase(0, std::max(2.0 * r.interval_ms, 120.0));
    std::vector<double> delays;
    std::vector<double> transport; // from the press to the game's process
    std::vector<double> afterTick; // from the first motion tick after the key to the screen
    int lost = 0;
    for (int press = 0; press < o.presses; ++press) {
        const double wait = 100 + phase(random);
        // The whole wait, whatever the window paints meanwhile: a press right after each
        // frame would measure one phase only.
        const double until = monotonicMs() + wait;
        while (waitForDamage(d, damageEvent, until)) {
        }
        const std::vector<unsigned long> band =
            pixels(d, window, band_left, r.player_y, band_width, figure);
        if (const int found = findPlayer(band, picture); found >= 0) x = found;
        const std::vector<unsigned long> before = pixels(d, window, x, r.player_y, figure, figure);
        const KeyCode key = arrows[x < band_left + band_width / 2 ? 0 : 1];

        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XFlush(d);
        const double pressed = monotonicMs();
        bool shown = false;
        while (!shown && waitForDamage(d, damageEvent, pressed + 1000)) {
            shown = pixels(d, window, x, r.player_y, figure, figure) != before;
        }
        const double delay = monotonicMs() - pressed;
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        XFlush(d);
        // Read whether shown or not: the arrival of a press left in the pipe would be taken for
        // the next one's.
        const std::optional<double> arrival = arrivalOf(keys[0], press);
        if (!shown || !arrival) {
            ++lost;
            continue;
        }
        const double received = *arrival;
        delays.push_back(delay);
        transport.push_back(received - pressed);
        // The first motion tick due after the key reached the game.
        const double ticks = std::floor((received - r.motion_due_ms) / r.interval_ms) + 1;
        const double nextTick = r.motion_due_ms + ticks * r.interval_ms;
        afterTick.push_back(pressed + delay - nextTick);
    }
    close(control[1]);
    int status = 0;
    waitpid(game, &status, 0);
    XCloseDisplay(d);
    if (delays.empty()) {
        std::fprintf(stderr, "latency: no press was shown\n");
        return 1;
    }

    std::printf("| latency probe: %d balls, motion interval %d ms, %zu presses |  |\n", o.balls,
                r.interval_ms, delays.size());
    std::printf("|---|---|\n");
    std::printf("| median | %.1f ms |\n", percentile(delays, 0.5));
    std::printf("| p90 | %.1f ms |\n", percentile(delays, 0.9));
    std::printf("| p99 | %.1f ms |\n", percentile(delays, 0.99));
    std::printf("| max | %.1f ms |\n", percentile(delays, 1.0));
    std::printf("| the key reaching the game's process, median / max | %.2f / %.2f ms |\n",
                percentile(transport, 0.5), percentile(transport, 1.0));
    const auto late =
        std::count_if(afterTick.begin(), afterTick.end(), [](double t) { return t > 2; });
    std::printf("| from the first motion tick after the key to the screen, median / max | %.2f / "
                "%.2f ms |\n",
                percentile(afterTick, 0.5), percentile(afterTick, 1.0));
    std::printf("| shown later than that tick plus 2 ms | %td |\n", late);
    if (lost > 0)
        std::printf("| not shown, or not reaching the game, within a second | %d |\n", lost);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("| the game ended or failed during the run | status %d |\n", status);
    // The budgets, each said met or missed: at a slow pace the wait for the next motion tick
    // sets the delay, at full pace the display's frame.
    const double p99 = percentile(delays, 0.99);
    std::printf("\n| budget | measured | |\n|---|---|---|\n");
    if (r.interval_ms >= 60) {
        std::printf("| p99 at most %d ms | %.1f ms | %s |\n", r.interval_ms + 1, p99,
                    p99 <= r.interval_ms + 1 ? "met" : "missed");
        std::printf("| none later than the next motion tick plus 2 ms | %td | %s |\n", late,
                    late == 0 ? "met" : "missed");
    } else {
        const double most = std::max<double>(r.frame_ms, r.interval_ms) + 2;
        std::printf("| p99 at most one frame plus 2 ms (%.1f ms) | %.1f ms | %s |\n", most, p99,
                    p99 <= most ? "met" : "missed");
    }
    std::printf("\n| 5 ms bin | presses |\n|---|---|\n");
    std::vector<int> bins;
    for (const double v : delays) {
        const auto bin = static_cast<std::size_t>(v / 5);
        if (bins.size() <= bin) bins.resize(bin + 1);
        ++bins[bin];
    }
    for (std::size_t b = 0; b < bins.size(); ++b)
        std::printf("| %zu–%zu ms | %d |\n", 5 * b, 5 * b + 5, bins[b]);
    return 0;
}
