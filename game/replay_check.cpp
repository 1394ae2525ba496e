// SPDX-License-Identifier: MIT
#include "game/replay_check.h"

#include "game/replay_player.h"
#include "game/state_hash.h"

namespace skitter::replay {

CheckResult check(const Recording& recording) {
    PlainHost host;
    Player player(recording, Time{0});
    player.advanceTo(recording.end, host);
    return {summarize(host.game()), player.diverged()};
}

} // namespace skitter::replay
