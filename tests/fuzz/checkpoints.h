// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"

#include <cstddef>

namespace skitter::fuzz {

// Games in play, deep in: the fuzzer starts some inputs from one of them, so that the pace
// changes and a full field are a few bytes away instead of minutes of play.
inline constexpr std::size_t checkpoint_count = 8;

// Checkpoint k (0..7): a game in play that has launched 50, 100, 150, 200, 250, 300, 319 and 320
// balls, a ball waiting at its marker (but at 320). Played once per process through the
// handlers, every invariant checked; the random stream goes on unscripted from there.
const Frmskitter& checkpoint(std::size_t k);

} // namespace skitter::fuzz
