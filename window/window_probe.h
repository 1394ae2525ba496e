// SPDX-License-Identifier: MIT
#pragma once

#include "window/game_window.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace skitter {

// What tests, benchmarks and probes reach inside a GameWindow and the game never needs: ticks
// and wake-ups run by hand, a state written directly, the widgets, the clock and the counters of
// frames and wake-ups. A handle; copy it freely, it lives no longer than its window.
class WindowProbe {
  public:
    using Time = GameWindow::Time;

    explicit WindowProbe(GameWindow& window) : w_(&window) {}

    // Runs one tick of a timer now through the same binding as the clock, to drive the game
    // faster than real time.
    void fireTimer(TimerId id) const { w_->fireTimer(id); }
    // What a wake-up does: runs the ticks due by now and paints what changed.
    void wakeUp() const { w_->wakeUp(); }
    // When the window asked to be woken next; nothing when it waits for input alone.
    [[nodiscard]] std::optional<Time> nextWakeUp() const { return w_->next_wake_up_; }

    // A state set up directly: write it here, then followGame() brings the widgets and the
    // clock in line with it.
    [[nodiscard]] Frmskitter& game() const { return w_->game_; }
    void followGame() const { w_->followGame(); }
    [[nodiscard]] const GameClock& clock() const { return w_->clock_; }
    void resetClockStatistics() const { w_->clock_.resetStatistics(); }
    // Called after each handler the window runs (ticks, and key-ups on focus loss, included),
    // before the window brings itself in line with it: the fuzzer judges every step there.
    void setAfterEachHandler(std::function<void()> check) const {
        w_->after_each_handler_ = std::move(check);
    }

    [[nodiscard]] QPushButton* startButton() const { return w_->cmdstart_; }
    [[nodiscard]] QPushButton* newGameButton() const { return w_->cmdnew_; }
    [[nodiscard]] KeyPanelWidget* keyPanel() const { return w_->pic1_; }

    // Frames painted so far; a frame is painted only when something changed.
    [[nodiscard]] int framesPainted() const { return w_->frames_painted_; }
    // Time spent painting frames so far.
    [[nodiscard]] std::chrono::nanoseconds paintTime() const { return w_->paint_time_; }
    // Times the window woke for a frame or a tick.
    [[nodiscard]] long wakeUps() const { return w_->wake_ups_; }
    // Whether the field goes to the screen a way of its own: the window's own X puts (X with
    // shared memory) or its subsurface (Wayland).
    [[nodiscard]] bool putsTheField() const { return w_->puts_ != nullptr; }
    // The field's subsurface on Wayland, or nothing.
    [[nodiscard]] const FieldSurfaceWayland* fieldSurface() const { return w_->fieldSurface(); }
    // The subsurface's set-up sees no wl_subcompositor: a compositor without subsurfaces. Set
    // before the window is shown.
    void hideSubcompositor() const { w_->surface_set_up_.see_subcompositor = false; }
    // Whether the puts' image of the field is made (at the field's first change).
    [[nodiscard]] bool keepsTheField() const {
        return w_->puts_ != nullptr && w_->field_.current(w_->devicePixelRatioF());
    }
    // Whether anybody can see the window: it is exposed and not fully covered.
    [[nodiscard]] bool onScreen() const { return w_->on_screen_; }
    // The least time between two frames: one refresh of the screen the window is on.
    [[nodiscard]] Time frameInterval() const { return w_->frame_interval_; }
    // When the window last asked for a frame that showed something new; the next frame slot
    // opens one frame interval later.
    [[nodiscard]] Time lastFrameAt() const { return w_->last_frame_; }

  private:
    GameWindow* w_;
};

// The probe of a window: probe(w).fireTimer(TimerId::Tmr3).
[[nodiscard]] inline WindowProbe probe(GameWindow& window) {
    return WindowProbe(window);
}

} // namespace skitter
