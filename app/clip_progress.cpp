// SPDX-License-Identifier: MIT
#include "app/clip_progress.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>

namespace skitter {

// Reports an export's progress on the standard error in one of two ways, chosen once by asking
// whether descriptor 2 is a terminal: a bar redrawn in place, or a plain line for a new tenth. A
// total of zero or less counts as 1, so that it can be divided by.
ClipProgress::ClipProgress(std::string shown, std::int64_t total)
    : shown_(std::move(shown)), total_(total > 0 ? total : 1), terminal_(::isatty(2) == 1) {}

void ClipProgress::show(std::int64_t done) {
    if (!terminal_) {
        // With 250 frames, 24 done gives 0 and prints nothing; 25 gives 1 and prints 10 %.
        const int tenths = static_cast<int>(done * 10 / total_);
        if (tenths <= tenths_) return;
        tenths_ = tenths;
        std::fprintf(stderr, "%s: %d %%\n", shown_.c_str(), tenths * 10);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The last frame passes whatever the time, so the bar ends full.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int width = 30;
    const auto filled = static_cast<int>(done * width / total_);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // The mean time per frame so far, times the frames to come: 100 of 400 in 20 s leaves 60 s,
    // shown as 1:00.
    const long left =
        std::lround(elapsed / static_cast<double>(done) * static_cast<double>(total_ - done));
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(width - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %3d %%  %ld:%02ld left ", shown_.c_str(), bar.c_str(),
                 static_cast<int>(done * 100 / total_), left / 60, left % 60);
    std::fflush(stderr);
    drawn_ = true;
}

void ClipProgress::clear() {
    if (!drawn_) return;
    drawn_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace skitter
