// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "paint/replay_bar.h"

#include <QPoint>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace skitter {

// Drives a window that shows a game it does not play (a replay): it gives the game to show at
// each moment of the window's clock and takes the keys, and the window plays nothing itself.
// Called on the event thread, with the window's own times.
class WindowDriver {
  public:
    using Time = GameClock::Time;

    WindowDriver() = default;
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;
    virtual ~WindowDriver() = default;

    // Brings the game to show up to the window's time `now`.
    virtual void advanceTo(Time now) = 0;
    // The game to show, as it stands.
    [[nodiscard]] virtual const Frmskitter& game() const = 0;
    // Grows whenever the game to show may have changed.
    [[nodiscard]] virtual std::uint64_t changes() const = 0;
    // A key pressed in the window at `now`: none reaches the shown game. True when it was the
    // driver's.
    virtual bool keyPressed(const QKeyEvent& key, Time now) = 0;
    // The mouse in the window (window pixels): none reaches the shown game, nor its buttons.
    struct Pointer {
        enum class Kind : std::uint8_t { press, move, release, wheel };
        Kind kind = Kind::move;
        QPoint at;
        bool held = false; // the left button
        int wheel = 0;     // away from the user, in eighths of a degree: 120 a notch
    };
    virtual void pointer(const Pointer& /*event*/, Time /*now*/) {}
    // What the window draws over the game for the driver; changes() grows when it changes.
    [[nodiscard]] virtual const view::Bar& bar() const {
        static const view::Bar none;
        return none;
    }
    // When the window next has something new to show; nothing while nothing changes.
    [[nodiscard]] virtual std::optional<Time> nextWakeUp(Time now) const = 0;
    // The window has taken the game to show after a step (an advance, a key).
    virtual void shown() {}
};

} // namespace skitter
