// SPDX-License-Identifier: MIT
#include "game/replay_check.h"

#include "game/state_hash.h"

namespace skitter::replay {

CheckResult check(const Recording& recording) {
    Player player(recording);
    player.advanceTo(recording.end);
    // The values fill CheckResult by position, so this order must follow the order of its members.
    return {summarize(player.game()), player.divergence(), player.games(), player.at()};
}

} // namespace skitter::replay
