// SPDX-License-Identifier: MIT
#pragma once

#include "app/clip_encoder.h"
#include "app/command_line.h"
#include "game/frmskitter.h"
#include "replay/format.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace skitter {

// A clip to make: frame k shows the game at game time `from + k / fps`, for every such time
// before `to`; a still (no format) shows it at `from`.
struct ClipPlan {
    std::string out;                  // the file, as bytes
    std::optional<ClipFormat> format; // nothing: a PNG still
    replay::Time from{};
    replay::Time to{};
    int scale = 2;
    int fps = 60;
    bool force = false; // replace an existing `out`
};

// The statuses of an export beyond 0 (made, or stopped by a signal and nothing left).
inline constexpr int clip_status_usage = 2;
inline constexpr int clip_status_failed = 4;

// The number of frames a plan makes.
[[nodiscard]] std::int64_t frameCount(const ClipPlan& plan);

// What the command line asks, checked before anything is read: the kind of file, --at with a
// still and only then, the frame rate for that kind, an `out` that exists. Says what is wrong
// on the standard error and returns the status.
[[nodiscard]] std::variant<int, ClipPlan> planClip(const ReplayOptions& options);
// The times checked against the recording, and `to` set to its end when not given.
[[nodiscard]] std::optional<int> fitClip(ClipPlan& plan, const ReplayOptions& options,
                                         const replay::Recording& recording);

// --replay FILE --export OUT: reads the recording, starts Qt on no display at the plan's scale,
// and makes the clip. Returns the status to end with.
[[nodiscard]] int exportClip(int& argc, char** argv, const ReplayOptions& options,
                             const std::string& program_version);

// Paints the plan's frames as the window shows them, with the application object already
// running offscreen at the plan's scale, and writes them under a hidden name beside `out`,
// which takes its name once whole. Progress and the result go to the standard error (`shown`
// is the name they give); `stop` ends it early, leaving no file. Returns the status.
[[nodiscard]] int makeClip(const replay::Recording& recording, const Frmskitter& start,
                           const ClipPlan& plan, const std::string& shown,
                           const std::atomic<bool>& stop);

} // namespace skitter
