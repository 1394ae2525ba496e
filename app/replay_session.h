// SPDX-License-Identifier: MIT
#pragma once

#include "replay/format.h"
#include "replay/viewer.h"
#include "window/window_driver.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace skitter {

class GameWindow;

// --replay FILE --check: the recorded game on a simulated clock, no window and no display (the
// statuses of replay/report.h).
int checkRecording(const std::string& path, const std::string& program_version);

// The replay of a recording in one window: it drives the window with the viewer's game and
// owns the watching keys.
class ReplaySession : private WindowDriver {
  public:
    // Reads the file before any window opens. On failure says why on the standard error and
    // returns the status to end with (2).
    std::optional<int> open(const std::string& path, const std::string& program_version);
    // Before the window is shown; the replay starts at game time `at`.
    void attach(GameWindow& window, Time at = {});

  private:
    void advanceTo(Time now) override;
    [[nodiscard]] const Frmskitter& game() const override;
    [[nodiscard]] std::uint64_t changes() const override;
    bool keyPressed(const QKeyEvent& key, Time now) override;
    [[nodiscard]] std::optional<Time> nextWakeUp(Time now) const override;
    void shown() override;

    std::optional<replay::Recording> recording_; // read by open(), played once attached
    std::unique_ptr<replay::Viewer> viewer_;
    GameWindow* window_ = nullptr;
    std::string path_;
    std::string version_;
    QString title_;
    bool told_ = false; // the end or the divergence, said once on the standard error
};

} // namespace skitter
