// SPDX-License-Identifier: MIT
#pragma once

#include "game/replay_format.h"
#include "game/replay_player.h"

#include <optional>
#include <vector>

namespace skitter::replay {

struct CheckResult {
    Summary replayed; // at the end, or where the replay parted from the recording
    std::optional<Divergence> divergence;
    std::vector<GamePlayed> games;
    Time reached{};
};

// The recorded game on a simulated clock, as fast as it runs, up to its end or its first
// divergence.
[[nodiscard]] CheckResult check(const Recording& recording);

} // namespace skitter::replay
