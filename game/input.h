// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"

#include <cstdint>

// The game's inputs as data: what the window delivers (from the keys and buttons, or any other
// source), what a recording holds and what a replay hands back, each by the same path to its
// handler.
namespace skitter {

// The inputs, and two kinds that a recording keeps beside them with the same shape of line: a
// stall of the clock, and a sync point (the hash of the whole state at a second tick). Neither
// ever reaches a handler.
enum class InputKind : std::uint8_t { start, new_game, key_down, key_up, stall, sync };

struct Input {
    GameClock::Time at{}; // game time since the window opened
    InputKind kind = InputKind::start;
    std::int16_t code = 0;     // key events: the virtual-key code
    std::int16_t shift = 0;    // key events: the shift state
    GameClock::Time put_off{}; // stall: how far the second and motion ticks were put off
    std::uint64_t hash = 0;    // sync: the state's hash just after the second tick
    bool operator==(const Input&) const = default;
};

// Whether the window hands this input to a handler at all: the key panel raises its key events
// only while enabled.
[[nodiscard]] bool reachesHandler(const Frmskitter& game, const Input& input);
// Calls the handler of an input event.
void deliverTo(Frmskitter& game, const Input& input);

} // namespace skitter
