// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay.h"

#include <memory>
#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// What the command line asks of recordings.
struct ReplayOptions {
    std::string record; // --record FILE
    bool force = false; // --force: replace FILE
    std::string replay; // --replay FILE
    bool check = false; // --check: the replay without a window
};

// --replay FILE --check: the recorded game on a simulated clock, no window and no display.
// Prints the summary it ends with; the status is 0 when that is the recorded one, 1 when not,
// 2 when FILE is no recording.
int checkRecording(const std::string& path, const std::string& program_version);

// The recording or replay of one window's game.
class ReplaySession {
  public:
    // Opens the file the options name, before any window opens. On failure says why on the
    // standard error and returns the status to end with (2).
    std::optional<int> open(const ReplayOptions& options, const std::string& program_version);
    // Before the window is shown.
    void attach(GameWindow& window);
    // After the event loop: the recording's closing line.
    void finish(GameWindow& window);

  private:
    std::optional<replay::Writer> writer_;
    std::optional<replay::Recording> recording_; // read by open(), played once attached
    std::unique_ptr<replay::Player> player_;
    std::string path_;
    std::string version_;
};

} // namespace skitter
