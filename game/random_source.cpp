// SPDX-License-Identifier: MIT
#include "game/random_source.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <utility>

namespace skitter {

namespace {

// One xorshift step is linear over GF(2): the new state is a fixed 32x32 bit matrix times the
// old one. A matrix is kept as its 32 columns, column j being the image of bit j.
using BitMatrix = std::array<std::uint32_t, 32>;

constexpr std::uint32_t step(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

constexpr std::uint32_t apply(const BitMatrix& m, std::uint32_t x) {
    std::uint32_t y = 0;
    for (std::size_t j = 0; j < m.size(); ++j) {
        if (((x >> j) & 1u) != 0) y ^= m[j];
    }
    return y;
}

// Powers of the step matrix for 1, 2, 4, ..., 2^63 steps, worked out by the compiler: a jump
// of n steps is then one matrix-vector product per set bit of n.
constexpr std::array<BitMatrix, 64> stepPowers() {
    std::array<BitMatrix, 64> powers{};
    for (std::size_t j = 0; j < 32; ++j)
        powers[0][j] = step(std::uint32_t{1} << j);
    for (std::size_t k = 1; k < powers.size(); ++k) {
        for (std::size_t j = 0; j < 32; ++j)
            powers[k][j] = apply(powers[k - 1], powers[k - 1][j]);
    }
    return powers;
}

constexpr std::array<BitMatrix, 64> step_powers = stepPowers();

} // namespace

float RandomSource::next() {
    if (scriptPos_ < script_.size()) {
        return script_[scriptPos_++];
    }
    state_ = step(state_);
    // The top 24 bits fill a float's mantissa exactly, so the value is never rounded up to 1.
    return static_cast<float>(state_ >> 8) * 0x1p-24f;
}

int RandomSource::draw(int n) {
    // In double the product of a float below 1 and a small n is exact, so floor stays below n;
    // in float, 320 * (1 - 2^-24) would round up to 320.
    const double scaled = static_cast<double>(next()) * n;
    const int result = static_cast<int>(std::floor(scaled));
    assert(result >= 0 && result < n);
    return result;
}

void RandomSource::discard(std::uint64_t n) {
    // Scripted values are handed out one per value, like next() does, before the generator.
    const std::uint64_t scripted = std::min<std::uint64_t>(n, scriptedLeft());
    scriptPos_ += static_cast<std::size_t>(scripted);
    n -= scripted;
    for (std::size_t k = 0; n != 0; ++k, n >>= 1) {
        if ((n & 1u) != 0) state_ = apply(step_powers[k], state_);
    }
}

void RandomSource::script(std::vector<float> values) {
    script_ = std::move(values);
    scriptPos_ = 0;
}

} // namespace skitter
