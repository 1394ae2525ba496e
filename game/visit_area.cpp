// SPDX-License-Identifier: MIT
// The visit area: the red square placed away from the player, and the reward for reaching it.
#include "game/frmskitter.h"

namespace skitter {

namespace {

// The field's quarters, numbered 1 to 4 from the left, are 28 cells wide (the fourth takes the
// 29 left over); these are their left edges.
constexpr float quarter_width = 28 * grid_twips;
constexpr float quarter_1 = field_left;
constexpr float quarter_2 = quarter_1 + quarter_width;
constexpr float quarter_3 = quarter_2 + quarter_width;
constexpr float quarter_4 = quarter_3 + quarter_width;

// The square's left edge is one of 23 cells from the left of a quarter, so that the square lies
// wholly in it; its top edge one of 49 rows from the top of the field.
constexpr int square_columns = 23;
constexpr int square_rows = 49;

// A new square gives this long to reach it, and reaching it earns these points.
constexpr int16_t visit_seconds = 30;
constexpr int visit_points = 5;

// The player's two by two cells lie wholly inside the square while its top-left corner lies
// less than this right of and below the square's: one cell more than the three cells of room.
constexpr float past_reach = square_side - 2 * grid_twips + 1;

} // namespace

void Frmskitter::visitarea() {
    // The column range depends on the player's quarter of the field: quarters 1, 2, 3, 4 send
    // the square to quarters 3, 4, 2, 1. Four tests, one after another; on the grid exactly one
    // holds.
    areax = static_cast<float>(rnd.draw(square_columns)) * grid_twips;
    const float L = Imgpelaaja.left;
    if (L < quarter_2) areax += quarter_3;
    if (L > quarter_2 - 1 && L < quarter_3) areax += quarter_4;
    if (L > quarter_3 - 1 && L < quarter_4) areax += quarter_2;
    if (L > quarter_4 - 1) areax += quarter_1;
    areay = static_cast<int16_t>(rnd.draw(square_rows) * grid_step + field_top_step);

    placeSquare(areax, static_cast<float>(areay));
    for (LineSegment& side : Line2) {
        side.visible = true;
    }
    visittime = visit_seconds;
    Lblvat2.caption = numberText(visittime);
    Lblvat2.visible = true;
}

void Frmskitter::placeSquare(float left, float top) {
    // Moving the sides leaves them shown or hidden as they were.
    const float right = left + square_side;
    const float bottom = top + square_side;
    Line2[0] = {left, top, left, bottom, Line2[0].visible};
    Line2[1] = {right, top, right, bottom, Line2[1].visible};
    Line2[2] = {left, top, right, top, Line2[2].visible};
    Line2[3] = {left, bottom, right, bottom, Line2[3].visible};
}

void Frmskitter::tarkistava() {
    // Wholly inside: the 210-twip player on one of the 16 grid places of the 600-twip square.
    const float L = Imgpelaaja.left;
    const float T = Imgpelaaja.top;
    const auto top = static_cast<float>(areay);
    const bool inside =
        L > areax - 1 && L < areax + past_reach && T > top - 1 && T < top + past_reach;
    if (!inside) return;
    addToScore(visit_points);
    Lblscore2.visible = true;
    visitarea();
}

} // namespace skitter
