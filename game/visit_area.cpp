// SPDX-License-Identifier: MIT
// The visit area: the red square placed away from the player, and the reward for reaching it.
#include "game/frmskitter.h"

namespace skitter {

void Frmskitter::visitarea() {
    // The column range depends on the player's quarter of the field (cut at 3840, 7200 and
    // 10560): quarters 1, 2, 3, 4 send the square to quarters 3, 4, 2, 1.
    areax = static_cast<float>(rnd.draw(23)) * 120;
    const float L = Imgpelaaja.left;
    if (L < 3840) areax += 7200;
    if (L > 3839 && L < 7200) areax += 10560;
    if (L > 7199 && L < 10560) areax += 3840;
    if (L > 10559) areax += 480;
    areay = static_cast<int16_t>(rnd.draw(49) * 120 + 1800);

    placeSquare(areax, static_cast<float>(areay));
    for (LineSegment& side : Line2) {
        side.visible = true;
    }
    visittime = 30;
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
    const bool inside = L > areax - 1 && L < areax + 361 && T > static_cast<float>(areay) - 1 &&
                        T < static_cast<float>(areay) + 361;
    if (!inside) return;
    addToScore(5);
    Lblscore2.visible = true;
    visitarea();
}

} // namespace skitter
