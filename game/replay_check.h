// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay_format.h"

namespace skitter::replay {

struct CheckResult {
    Summary replayed;
    bool diverged = false;
};

// The recorded game on a simulated clock, as fast as it runs.
[[nodiscard]] CheckResult check(const Recording& recording);

} // namespace skitter::replay
