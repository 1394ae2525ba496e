// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace skitter {

// How far an export has come, on the standard error: on a terminal a bar with the share done
// and the time left, redrawn a few times a second; elsewhere (a log) a line every tenth.
class ClipProgress {
  public:
    ClipProgress(std::string shown, std::int64_t total);
    // `done` of the total frames are made.
    void show(std::int64_t done);
    // Takes the bar off the terminal, before the last line.
    void clear();

  private:
    std::string shown_;
    std::int64_t total_;
    bool terminal_;
    int tenths_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

} // namespace skitter
