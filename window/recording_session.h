// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay_file.h"

#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// The recording of one window's game.
class RecordingSession {
  public:
    // Creates the file before any window opens (an existing one only with `replace`). On
    // failure says why on the standard error and returns the status to end with (2).
    std::optional<int> open(const std::string& path, bool replace,
                            const std::string& program_version);
    // Before the window is shown.
    void attach(GameWindow& window);
    // After the event loop: the recording's closing line.
    void finish(GameWindow& window);

  private:
    std::optional<replay::Writer> writer_;
    std::string path_;
};

} // namespace skitter
