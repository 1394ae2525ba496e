// SPDX-License-Identifier: MIT
#include "replay/check.h"

#include "replay/state_hash.h"

#include <utility>

namespace skitter::replay {

// Plays a recording through in one advanceTo() and gathers the outcome; `end` is copied before the
// move takes the recording.
CheckResult check(Recording recording) {
    const Time end = recording.end;
    Player player(std::move(recording), {}, Player::Seeks::no);
    player.advanceTo(end);
    return {summarize(player.game()), player.divergence(), player.games(), player.at()};
}

} // namespace skitter::replay
