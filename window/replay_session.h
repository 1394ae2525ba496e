// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay_format.h"
#include "game/replay_player.h"

#include <memory>
#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// --replay FILE --check: the recorded game on a simulated clock, no window and no display.
// Prints the summary it ends with; the status is 0 when that is the recorded one, 1 when not,
// 2 when FILE is no recording.
int checkRecording(const std::string& path, const std::string& program_version);

// The replay of a recording in one window.
class ReplaySession {
  public:
    // Reads the file before any window opens. On failure says why on the standard error and
    // returns the status to end with (2).
    std::optional<int> open(const std::string& path, const std::string& program_version);
    // Before the window is shown.
    void attach(GameWindow& window);

  private:
    std::optional<replay::Recording> recording_; // read by open(), played once attached
    std::unique_ptr<replay::Player> player_;
    std::string path_;
    std::string version_;
};

} // namespace skitter
