// SPDX-License-Identifier: MIT
#include "bare_field.h"

#include "process_usage.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bare {

using skitter::bench::processCpuSeconds;
using skitter::bench::selfCpuSeconds;
using skitter::bench::voluntarySwitches;

namespace {

// A fixed stream, so that every run moves the same boxes.
std::uint32_t next(std::uint32_t& state) {
    // The product wraps at 32 bits, which unsigned arithmetic allows. Multiplier and increment are
    // both odd, so the lowest bit of the state merely alternates; the shift drops the eight
    // weakest bits and returns the upper 24.
    state = state * 1664525U + 1013904223U;
    return state >> 8;
}

[[noreturn]] void usage(const char* name) {
    std::fprintf(stderr, "usage: %s [--boxes N] [--seconds S] [--hz HZ] [--damage-boxes]\n", name);
    std::exit(2);
}

} // namespace

Boxes::Boxes(int count) {
    std::uint32_t state = 20261225U;
    for (int k = 0; k < count; ++k) {
        // The remainder keeps the whole box inside the field: x starts in 0..897 (905 - 7 = 898)
        // and y in 0..433.
        boxes_.push_back({static_cast<int>(next(state) % (field_width - box_px)),
                          static_cast<int>(next(state) % (field_height - box_px))});
        // One to sixteen pixels a frame in either direction, never zero, so each box changes its
        // place on both axes. Each call takes two numbers from the stream, the size and then the
        // sign.
        const auto speed = [&state] {
            const int s = 1 + static_cast<int>(next(state) % 16);
            return (next(state) & 1U) != 0 ? s : -s;
        };
        const int vx = speed();
        speeds_.push_back({vx, speed()});
    }
}

void Boxes::step() {
    for (std::size_t k = 0; k < boxes_.size(); ++k) {
        Box& b = boxes_[k];
        Box& v = speeds_[k];
        b.x += v.x;
        b.y += v.y;
        // The box is put back on the edge as well as turned round. At x = 895 with speed 7 it
        // reaches 902, past 898, so it stands at 898 and goes to 891 next. Left outside, it could
        // still be out after the next move and be turned the wrong way again.
        if (b.x < 0 || b.x > field_width - box_px) {
            v.x = -v.x;
            b.x = std::clamp(b.x, 0, field_width - box_px);
        }
        if (b.y < 0 || b.y > field_height - box_px) {
            v.y = -v.y;
            b.y = std::clamp(b.y, 0, field_height - box_px);
        }
    }
}

// The colour hangs on the index alone, so a box keeps it from frame to frame; box 9 has the colour
// of box 0 again.
std::uint32_t Boxes::colourOf(std::size_t k) const {
    static constexpr std::array<std::uint32_t, 9> colours{0xffff0000U, 0xff00ff00U, 0xff0000ffU,
                                                          0xffffff00U, 0xffff00ffU, 0xff00ffffU,
                                                          0xffc0c0c0U, 0xff808000U, 0xffff8000U};
    return colours[k % colours.size()];
}

// Every old box is erased before the first new one is drawn, since a box may now stand where
// another was. Nothing is clipped here: the pixels stay within the field because Boxes keeps its
// positions there.
void redraw(std::uint32_t* pixels, int stride, const Boxes& boxes, const std::vector<Box>& old) {
    const auto fill = [pixels, stride](const Box& b, std::uint32_t colour) {
        for (int y = b.y; y < b.y + box_px; ++y)
            std::fill_n(pixels + static_cast<std::ptrdiff_t>(y) * stride + b.x, box_px, colour);
    };
    for (const Box& b : old)
        fill(b, 0xff000000U);
    for (std::size_t k = 0; k < boxes.now().size(); ++k)
        fill(boxes.now()[k], boxes.colourOf(k));
}

Options parse(int argc, char** argv, const char* name) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--damage-boxes") {
            o.damage_boxes = true;
            continue;
        }
        // The flag without a value is dealt with above, so it may come last; whatever reaches this
        // line needs an argument after it.
        if (k + 1 >= argc) usage(name);
        const std::string value = argv[++k];
        if (arg == "--boxes") {
            o.boxes = std::stoi(value);
        } else if (arg == "--seconds") {
            o.seconds = std::stod(value);
        } else if (arg == "--hz") {
            o.hz = std::stod(value);
        } else {
            usage(name);
        }
    }
    // No boxes at all is a valid run, while a rate of zero would be divided by in run().
    if (o.boxes < 0 || o.seconds <= 0 || o.hz <= 0) usage(name);
    return o;
}

void run(const Options& o, const std::string& title, int fd, const std::function<void()>& frame,
         const std::function<void()>& idle) {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // In nanoseconds: 60 Hz gives 16666666. The split below is for rates of 1 Hz and under, as the
    // nanosecond part must stay below a second: 0.5 Hz becomes 2 s and 0 ns. The first expiry is
    // set too, because a zero there would leave the timer disarmed.
    const auto interval = static_cast<long>(1e9 / o.hz);
    itimerspec every{{interval / 1000000000L, interval % 1000000000L},
                     {interval / 1000000000L, interval % 1000000000L}};
    timerfd_settime(timer, 0, &every, nullptr);
    const char* const server = std::getenv("XSERVER_PID");
    // Readings taken before the loop are subtracted afterwards, so the client's setup is not in
    // the CPU and switch figures.
    const double cpu0 = selfCpuSeconds();
    const double server0 = server != nullptr ? processCpuSeconds(server) : 0;
    const long switches0 = voluntarySwitches();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(o.seconds);
    long frames = 0;
    while (std::chrono::steady_clock::now() < end) {
        // With no fd, poll sees the timer alone and the second entry's revents stays 0, so idle is
        // not called. The timeout of 100 ms lets the loop notice its end even when nothing
        // arrives.
        std::array<pollfd, 2> fds{{{timer, POLLIN, 0}, {fd, POLLIN, 0}}};
        if (poll(fds.data(), fd >= 0 ? 2 : 1, 100) < 0) continue;
        // Events go before the frame, so a Wayland buffer released by now can be used by the frame
        // drawn in the same round.
        if ((fds[1].revents & POLLIN) != 0) idle();
        if ((fds[0].revents & POLLIN) != 0) {
            // The read returns how many periods have passed since the last one and resets the
            // count. Several missed periods bring one frame, not a burst, and so show as a lower
            // frame rate.
            std::uint64_t expired = 0;
            if (read(timer, &expired, sizeof expired) == sizeof expired) {
                frame();
                ++frames;
            }
        }
    }
    // Measured rather than taken from the options, since the last round may run past the end.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = selfCpuSeconds() - cpu0;
    const long switches = voluntarySwitches() - switches0;
    close(timer);
    std::printf("| %s: %d boxes, %.1f s |  |\n|---|---|\n", title.c_str(), o.boxes, elapsed);
    std::printf("| frames per second | %.1f |\n", static_cast<double>(frames) / elapsed);
    std::printf("| voluntary context switches per second, all threads | %.1f |\n",
                static_cast<double>(switches) / elapsed);
    std::printf("| client CPU | %.2f %% of a core |\n", 100 * cpu / elapsed);
    if (server != nullptr)
        std::printf("| X server CPU | %.2f %% of a core |\n",
                    100 * (processCpuSeconds(server) - server0) / elapsed);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, setup included.
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    std::printf("| peak RSS | %.1f MB |\n", static_cast<double>(r.ru_maxrss) / 1024);
}

} // namespace bare
