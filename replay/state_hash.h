// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "replay/format.h"

#include <cstdint>

namespace skitter::replay {

// A hash of the whole game state: every counter, table and control model, and the position of
// the random stream. Two games whose hashes differ are in different states.
[[nodiscard]] std::uint64_t stateHash(const Frmskitter& game);
[[nodiscard]] Summary summarize(const Frmskitter& game);

} // namespace skitter::replay
