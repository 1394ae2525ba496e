// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "game/input.h"

namespace skitter {

// What a window reports of the game it plays, to whoever keeps account of it (a recording, a
// test). The window calls it on its event thread, in the order things happen, with game times
// counted from the moment its clock started. A listener reads what it is given and changes
// nothing of the window's.
class PlayListener {
  public:
    using Time = GameClock::Time;

    PlayListener() = default;
    PlayListener(const PlayListener&) = delete;
    PlayListener& operator=(const PlayListener&) = delete;
    virtual ~PlayListener() = default;

    // An input is about to reach its handler; `input.at` is its game time.
    virtual void delivered(const Input& input) = 0;
    // The second tick of game time `at` has run and left `game`.
    virtual void secondTick(Time at, const Frmskitter& game) = 0;
    // The clock, advancing to game time `at`, found the second and motion ticks so far behind
    // that it put them off by `put_off` rather than play the backlog (GameClock::stallIf()).
    virtual void stalled(Time at, Time put_off) = 0;
    // The window goes: `game` as it stands at game time `at`, with no tick to come.
    virtual void windowGoing(Time at, const Frmskitter& game) = 0;
};

} // namespace skitter
