#include "game/random_source.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace skitter {

float RandomSource::next() {
    if (scriptPos_ < script_.size()) {
        return script_[scriptPos_++];
    }
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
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

void RandomSource::script(std::vector<float> values) {
    script_ = std::move(values);
    scriptPos_ = 0;
}

} // namespace skitter
