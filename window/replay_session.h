// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay_format.h"
#include "game/replay_player.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// The statuses of --check beyond 0 (the replay ends as recorded).
inline constexpr int status_differs = 1;
inline constexpr int status_unreadable = 2;
inline constexpr int status_cut_short = 3;

// --replay FILE --check: the recorded game on a simulated clock, no window and no display.
// Prints a line for every game and the summary it ends with; the status is 0 when that is the
// recorded one, 1 when not or when the replay parts from the recording on the way, 2 when FILE
// is no recording, 3 when it is one cut short (and plays to its last line).
int checkRecording(const std::string& path, const std::string& program_version);

// The replay of a recording in one window, with the watching keys.
class ReplaySession {
  public:
    // Reads the file before any window opens. On failure says why on the standard error and
    // returns the status to end with (2).
    std::optional<int> open(const std::string& path, const std::string& program_version);
    // Before the window is shown.
    void attach(GameWindow& window);

  private:
    void shown(GameWindow& window);

    std::optional<replay::Recording> recording_; // read by open(), played once attached
    std::unique_ptr<replay::Viewer> viewer_;
    std::string path_;
    std::string version_;
    QString title_;
    bool told_ = false; // the end or the divergence, said once on the standard error
};

} // namespace skitter
