// SPDX-License-Identifier: MIT
#pragma once

#include "replay/format.h"
#include "replay/live.h"
#include "replay/report.h"
#include "replay/viewer.h"
#include "window/window_driver.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace skitter {

class GameWindow;
class RecordingSession;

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
    // Before the window is shown; the replay starts at game time `at`, paused or not.
    void attach(GameWindow& window, Time at = {}, bool paused = false);
    // After the event loop: the status to end with, 1 (as --check's) when the replay parted
    // from its recording or ended otherwise than it says, else 0.
    [[nodiscard]] int finish() const { return parted_ ? replay::status_differs : 0; }
    // T hands the game over to the player, who plays on into `recording` (--record); without
    // one, unrecorded.
    void takeOverInto(RecordingSession& recording) { take_over_into_ = &recording; }

    // The bar hides this long after the last key or move of the mouse, while the replay plays.
    static constexpr Time bar_stays = std::chrono::seconds(2);

  private:
    void advanceTo(Time now) override;
    [[nodiscard]] const Frmskitter& game() const override;
    [[nodiscard]] std::uint64_t changes() const override;
    bool keyPressed(const QKeyEvent& key, Time now) override;
    void pointer(const Pointer& event, Time now) override;
    [[nodiscard]] const view::Bar& bar() const override { return bar_; }
    [[nodiscard]] std::optional<Time> nextWakeUp(Time now) const override;
    void shown() override;

    bool watchingKey(const QKeyEvent& key, Time now);
    // More lines of a recording still being made.
    void follow();
    // The bar as it stands at `now`.
    void followBar(Time now);
    void takeOver(Time now);
    [[nodiscard]] bool barShown(Time now) const;

    std::optional<replay::Recording> recording_; // read by open(), played once attached
    // What the scout's thread says reaches the event thread through it; it outlives the viewer.
    QObject relay_;
    QPointer<GameWindow> shown_in_;
    std::unique_ptr<replay::Viewer> viewer_;
    GameWindow* window_ = nullptr;
    std::string path_;
    std::string version_;
    QString title_;
    bool told_ = false; // the end or the divergence, said once on the standard error
    bool parted_ = false;
    view::Bar bar_;
    std::uint64_t bar_changes_ = 0;
    Time last_input_{}; // the last key or move of the mouse
    bool help_ = false;
    bool keys_ = false;
    bool scrubbing_ = false; // the timeline held with the mouse
    static constexpr int wheel_notch = 120;
    int wheel_ = 0; // turned and not yet a notch, in eighths of a degree
    RecordingSession* take_over_into_ = nullptr;
    // A recording still being made, followed as it grows.
    std::unique_ptr<replay::Follower> follower_;
    std::unique_ptr<QSocketNotifier> grows_;
    bool taken_over_ = false;
};

} // namespace skitter
