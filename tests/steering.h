// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "invariants.h"

#include <array>
#include <cstdint>

// How the tests' player walks: towards the red square, one arrow at a time.
namespace skitter::testing {

// The arrow a player presses to walk towards the red square: first along the row, then
// along the column, until the player stands wholly inside it. 0 once there.
inline int16_t arrowTowardsTheSquare(const Frmskitter& g) {
    const float L = g.Imgpelaaja.left;
    const float T = g.Imgpelaaja.top;
    if (L < g.areax) return vk_right;
    if (L > g.areax + 360) return vk_left;
    if (T < static_cast<float>(g.areay)) return vk_down;
    if (T > static_cast<float>(g.areay) + 360) return vk_up;
    return 0;
}

// The arrow whose code `steer` holds, 0 for none.
inline int16_t arrowInForce(const Frmskitter& g) {
    static constexpr std::array<int16_t, 5> arrows{0, vk_right, vk_down, vk_left, vk_up};
    return g.steer >= 0 && g.steer <= 4 ? arrows[static_cast<std::size_t>(g.steer)] : 0;
}

// Presses the arrow towards the red square, releasing the one held first, as a player walking
// there would; calls after(event) once each key event has run.
template <typename After> void steerTowardsTheSquare(Frmskitter& g, After&& after) {
    const int16_t want = arrowTowardsTheSquare(g);
    const int16_t held = arrowInForce(g);
    if (want == held) return;
    if (held != 0) {
        g.Pic1_KeyUp(held, 0);
        after(invariants::Event::KeyUp);
    }
    if (want != 0) {
        g.Pic1_KeyDown(want, 0);
        after(invariants::Event::KeyDown);
    }
}

} // namespace skitter::testing
