// SPDX-License-Identifier: MIT
// The clip probe: what --export costs on a minute of the dearest play there is, all 320 balls
// flying at the 1 ms pace, each format in a process of its own: the time from the first frame
// to the file's name, and the process's peak memory. Not a test: it takes real time, and the
// figures depend on the machine (run it under `taskset -c 0,1` for two cores).
//
//   clip [--scale N] [--seconds S] [--fps N] [--recording FILE] [FORMAT...]
//
// FORMAT: webm, mp4, gif, webp; all by default. With --recording, the first S seconds of a
// recorded game (the whole of it with --seconds 0) instead of the full pace.

#include "full_pace.h"

#include "app/clip_export.h"
#include "app/start_up.h"
#include "replay/reader.h"

#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace skitter;
using namespace std::chrono_literals;
using replay::Time;

using bench::fullPace;

// A key every quarter second, as a player's hands give them; none moves the player.
replay::Recording keysFor(Time length) {
    replay::Recording recording;
    recording.format_version = 1;
    for (Time t = 250ms; t < length; t += 250ms)
        recording.events.push_back({.at = t, .kind = InputKind::key_up, .code = 39});
    recording.end = length;
    return recording;
}

int runOne(int argc, char** argv, ClipFormat format, const char* ext, int scale, int fps,
           Time length, const std::string& file) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
    setUpPlatform();
    QApplication app(argc, argv);
    awaitFonts();
    ClipPlan plan;
    plan.out = "/tmp/skitter-clip-bench-" + std::to_string(::getpid()) + ext;
    plan.format = format;
    replay::Recording recording = keysFor(length);
    Frmskitter start = fullPace();
    if (!file.empty()) {
        auto read = replay::readFile(file);
        if (!std::holds_alternative<replay::Recording>(read)) return 2;
        recording = std::get<replay::Recording>(std::move(read));
        start = Frmskitter{};
        if (length == Time{} || length > recording.end) length = recording.end;
    }
    plan.to = length;
    plan.scale = scale;
    plan.fps = fps;
    plan.force = true;
    const std::atomic<bool> never{false};
    const int status = makeClip(recording, start, plan, plan.out, never);
    ::unlink(plan.out.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    int scale = 1;
    int fps = 60;
    long seconds = 60;
    std::vector<std::string> formats;
    std::string file;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--scale" && k + 1 < argc) {
            scale = std::atoi(argv[++k]);
        } else if (a == "--fps" && k + 1 < argc) {
            fps = std::atoi(argv[++k]);
        } else if (a == "--recording" && k + 1 < argc) {
            file = argv[++k];
        } else if (a == "--seconds" && k + 1 < argc) {
            seconds = std::atol(argv[++k]);
        } else {
            formats.push_back(a);
        }
    }
    if (formats.empty()) formats = {"webm", "mp4", "gif", "webp"};
    struct Kind {
        const char* name;
        ClipFormat format;
    };
    const Kind kinds[] = {{"webm", ClipFormat::webm},
                          {"mp4", ClipFormat::mp4},
                          {"gif", ClipFormat::gif},
                          {"webp", ClipFormat::webp}};
    int failures = 0;
    for (const std::string& name : formats) {
        const Kind* kind = nullptr;
        for (const Kind& k : kinds) {
            if (name == k.name) kind = &k;
        }
        if (kind == nullptr) {
            std::fprintf(stderr, "clip: no format '%s'\n", name.c_str());
            return 2;
        }
        // A GIF plays at most 50 frames/s.
        const int rate = kind->format == ClipFormat::gif && fps > 50 ? 50 : fps;
        const std::string ext = "." + name;
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            std::_Exit(runOne(argc, argv, kind->format, ext.c_str(), scale, rate,
                              std::chrono::seconds(seconds), file));
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok) ++failures;
        std::printf("%-5s %lds at %d frames/s, scale %d: %.2f s, peak %.0f MB%s\n", name.c_str(),
                    seconds, rate, scale, took, static_cast<double>(usage.ru_maxrss) / 1024.0,
                    ok ? "" : " (failed)");
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
