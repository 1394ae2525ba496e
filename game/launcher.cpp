// SPDX-License-Identifier: MIT
// The launcher: the churn tick, the second tick, and the choice of the next ball. The pace the
// second tick sets is in pace.cpp.
#include "game/frmskitter.h"

#include <algorithm>
#include <limits>

namespace skitter {

void Frmskitter::Tmr1_Timer() {
    // Its only effect is to move the stream on, so that each game begins somewhere else in it.
    pick = static_cast<float>(rnd.draw(ball_count));
}

void Frmskitter::churn(std::uint64_t ticks) {
    // Only the last tick's draw is left in pick; the ones before it only move the stream on.
    if (ticks == 0) return;
    rnd.discard(ticks - 1);
    Tmr1_Timer();
}

void Frmskitter::Tmr2_Timer() {
    launchWaitingBall();
    setPace();
    if (ballcount < ball_count) announceNextBall();
    visittime = static_cast<int16_t>(visittime - 1);
    Lblvat1.visible = true;
    Lblvat2.caption = numberText(visittime);
    Lblvat2.visible = true;
    addToScore(1);
    Lblscore1.visible = true;
    Lblscore2.visible = true;
    if (visittime == 0) peliloppu();
}

void Frmskitter::addToScore(int points) {
    // The score stops at the largest value it can hold rather than wrapping to a negative.
    const int sum = score + points;
    score = static_cast<int16_t>(std::min(sum, int{std::numeric_limits<int16_t>::max()}));
    Lblscore2.caption = numberText(score);
}

void Frmskitter::launchWaitingBall() {
    // The visible marker is the only record that a ball waits; its index gives the direction.
    for (std::size_t i = 0; i < Imgnuoli.size(); ++i) {
        if (!Imgnuoli[i].visible) continue;
        Imgnuoli[i].visible = false;
        const auto b = static_cast<std::size_t>(slotball[i]);
        Imgpallo[b].left = Imgnuoli[i].left;
        Imgpallo[b].top = Imgnuoli[i].top;
        Imgpallo[b].visible = true;
        launched[b] = 1;
        balldir[b] = static_cast<int16_t>(i + 1);
        slotball[i] = 0;
        ballcount = static_cast<int16_t>(ballcount + 1);
        Lblballs2.caption = numberText(ballcount);
        Lblballs2.visible = true;
    }
}

void Frmskitter::announceNextBall() {
    // Drawing again until a free ball comes up, not choosing from a list: each attempt is one
    // draw, which fixes how far the stream moves on.
    do {
        pick = static_cast<float>(rnd.draw(ball_count));
        nextball = pick;
    } while (launched[static_cast<std::size_t>(nextball)] == 1);
    const auto ball = static_cast<std::size_t>(nextball);
    // Until launch the code holds the marker slot, 0 .. 7, not yet a direction.
    const auto slot = static_cast<std::size_t>(rnd.draw(marker_count));
    balldir[ball] = static_cast<int16_t>(slot);

    // Any cell of the spawn block but the four the player covers.
    const auto underPlayer = [this] {
        const float L = Imgpelaaja.left;
        const float T = Imgpelaaja.top;
        const auto y = static_cast<float>(spawny);
        return (y == T && spawnx == L) || (y == T && spawnx == L + grid_twips) ||
               (y == T + grid_twips && spawnx == L + grid_twips) ||
               (y == T + grid_twips && spawnx == L);
    };
    do {
        spawnx = static_cast<float>(rnd.draw(spawn_columns));
        spawny = static_cast<int16_t>(rnd.draw(spawn_rows));
        spawnx = grid_twips * spawnx + spawn_left;
        spawny = static_cast<int16_t>(spawny * grid_step + spawn_top);
    } while (underPlayer());

    Imgnuoli[slot].left = spawnx;
    Imgnuoli[slot].top = spawny;
    Imgnuoli[slot].visible = true;
    slotball[slot] = static_cast<int16_t>(ball);
    if (!Tmr3.enabled) Tmr3.enabled = true;
}

} // namespace skitter
