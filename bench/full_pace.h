// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"

#include <cstddef>
#include <cstdint>

namespace skitter::bench {

// All 320 balls flying up and down the column next to the left wall, the motion tick at 1 ms,
// the player standing clear of them with visit time to spare: full pace with no end.
inline Frmskitter fullPace() {
    Frmskitter g;
    g.Cmdstart_Click();
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        g.Imgpallo[b] = {600, static_cast<float>(1920 + 120 * (b % 52)), true};
        g.balldir[b] = static_cast<int16_t>(b % 2 == 0 ? 1 : 5);
        g.launched[b] = 1;
    }
    g.ballcount = ball_count;
    g.visittime = 30000;
    g.Tmr3 = {true, 1};
    return g;
}

} // namespace skitter::bench
