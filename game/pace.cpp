// SPDX-License-Identifier: MIT
// The pace table: the motion tick's interval, which the second tick lowers as more balls fly.
#include "game/frmskitter.h"

#include <array>
#include <cstdint>

namespace skitter {

void Frmskitter::setPace() {
    // Every row that holds is assigned in turn; the highest one decides.
    struct PaceRow {
        int16_t above;
        int interval_ms;
    };
    static constexpr std::array<PaceRow, 6> pace_table{{
        {50, 50},
        {100, 40},
        {150, 30},
        {200, 20},
        {250, 10},
        {300, 1},
    }};
    for (const PaceRow& row : pace_table) {
        if (ballcount > row.above) Tmr3.interval_ms = row.interval_ms;
    }
}

} // namespace skitter
