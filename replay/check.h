// SPDX-License-Identifier: MIT
#pragma once

#include "replay/format.h"
#include "replay/player.h"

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
// divergence. It keeps no copies of the state: its memory is the recording's and one game's.
[[nodiscard]] CheckResult check(Recording recording);

} // namespace skitter::replay
