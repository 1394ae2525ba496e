// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skitter {

// The game's one stream of random values in [0, 1). It starts from the same state at every
// program start and is never seeded: what makes games differ is how many values the churn
// tick has taken before a game draws.
//
// Tests may script the stream: scripted values are handed out first, in order, and the
// generator takes over once they are used up.
class RandomSource {
  public:
    // Next value r, 0 <= r < 1, a multiple of 2^-24 so every float in the stream is exact.
    [[nodiscard]] float next();

    // floor(r * n) for the next value r: 0 .. n - 1, never n.
    [[nodiscard]] int draw(int n);

    // Moves the stream on by n values, as n calls of next() would, in O(log n): the time spent
    // on the title screen can be a day of churn ticks, and Start must not wait for it.
    void discard(std::uint64_t n);

    void script(std::vector<float> values);
    [[nodiscard]] std::size_t scriptedLeft() const { return script_.size() - scriptPos_; }

    bool operator==(const RandomSource&) const = default;

  private:
    // xorshift32; any non-zero state works, this one is ours for good.
    std::uint32_t state_ = 0x2545F491u;
    std::vector<float> script_;
    std::size_t scriptPos_ = 0;
};

} // namespace skitter
