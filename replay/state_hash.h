// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "replay/format.h"

#include <cstdint>

namespace skitter::replay {

// FNV-1a, 64 bits: small, fixed for good, and enough to tell two states apart. A number goes in
// as its bytes least significant first, written out one by one, so that a state hashes the same
// on a machine of either byte order and a recording checks wherever it is read.
class Fnv1a {
  public:
    void byte(unsigned char b) {
        value_ ^= b;
        value_ *= 0x100000001b3ULL;
    }
    void add(std::int16_t v) { little(static_cast<std::uint16_t>(v), 2); }
    void add(std::int64_t v) { little(static_cast<std::uint64_t>(v), 8); }
    // Its IEEE 754 single-precision bits.
    void add(float v);
    [[nodiscard]] std::uint64_t value() const { return value_; }

  private:
    void little(std::uint64_t v, int size) {
        for (int k = 0; k < size; ++k, v >>= 8)
            byte(static_cast<unsigned char>(v & 0xff));
    }

    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// A hash of the whole game state: every counter, table and control model, and the position of
// the random stream. Two games whose hashes differ are in different states.
[[nodiscard]] std::uint64_t stateHash(const Frmskitter& game);
[[nodiscard]] Summary summarize(const Frmskitter& game);

} // namespace skitter::replay
