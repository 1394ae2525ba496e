// SPDX-License-Identifier: MIT
#pragma once

#include "outcome.h"

#include <cstddef>
#include <cstdint>

namespace skitter::fuzz {

using Play = Outcome (*)(const uint8_t* data, std::size_t size);

// A fuzz target's harness without libFuzzer, so that any compiler builds it and a fixed run of
// it is an ordinary test:
//
//   NAME random SEED RUNS MAX_BYTES   inputs of seeded random bytes
//   NAME replay PATH...               inputs from files or directories of them (the corpus, a
//                                     finding)
//
// A failing random input is written to NAME-failure.bin for replaying.
int runDriver(int argc, char** argv, const char* name, Play play);

} // namespace skitter::fuzz
