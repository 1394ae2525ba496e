// SPDX-License-Identifier: MIT
#include "game/frmskitter.h"

namespace skitter {

std::string numberText(int16_t value) {
    const std::string digits = std::to_string(value < 0 ? -static_cast<int>(value) : value);
    return (value < 0 ? "-" : " ") + digits;
}

namespace {

// When the window opens the balls fill the title formation's cells, but with the colour
// blocks in this order of rows from the top.
constexpr std::array<std::size_t, formation_rows> opening_row_of_block{0, 2, 4, 3, 5, 6, 7, 1};

} // namespace

Frmskitter::Frmskitter() {
    for (std::size_t n = 0; n < Imgpallo.size(); ++n) {
        const std::size_t block = n / balls_per_colour;
        Imgpallo[n] = {formationLeft(n % balls_per_colour),
                       formationTop(opening_row_of_block[block]), true};
    }
    for (std::size_t k = 0; k < Imgnuoli.size(); ++k) {
        Imgnuoli[k] = {static_cast<float>(5760 + 120 * k), 5160, false};
    }
    placeSquare(title_square_left, title_square_top);
}

} // namespace skitter
