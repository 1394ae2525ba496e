// SPDX-License-Identifier: MIT
// The course of a game: New game, Start, the keys, game over.
#include "game/frmskitter.h"

namespace skitter {

void Frmskitter::Cmdnew_Click() {
    for (Sprite& ball : Imgpallo) {
        ball.visible = false;
    }
    launched.fill(0);
    balldir.fill(0);
    score = 0;
    ballcount = 0;
    for (Label* label : {&Lblscore1, &Lblscore2, &Lblballs1, &Lblballs2, &Lblvat1, &Lblvat2}) {
        label->visible = false;
    }
    Imgpelaaja.left = player_start_left;
    Imgpelaaja.top = player_start_top;
    Imgkuollut.visible = false;
    Imgpelaaja.visible = true;
    layTitleFormation();
    for (Sprite& ball : Imgpallo) {
        ball.visible = true;
    }
    for (Sprite& marker : Imgnuoli) {
        marker.visible = false;
    }
    Lblteksti.visible = true;
    Lblvatxt.visible = true;
    Lblvatxt2.visible = true;
    // The square goes back beside its explaining text; its sides are still shown from play.
    placeSquare(title_square_left, title_square_top);
    Cmdnew.visible = false;
    Cmdstart.visible = true;
    // Every game begins at the opening pace, not at the pace the last game reached.
    Tmr3.interval_ms = motion_start_interval_ms;
}

void Frmskitter::layTitleFormation() {
    // Row k holds colour block k.
    for (std::size_t i = 0; i < balls_per_colour; ++i) {
        for (std::size_t k = 0; k < formation_rows; ++k) {
            Imgpallo[i + balls_per_colour * k].left = formationLeft(i);
        }
        for (std::size_t k = 0; k < formation_rows; ++k) {
            Imgpallo[i + balls_per_colour * k].top = formationTop(k);
        }
    }
}

void Frmskitter::Cmdstart_Click() {
    Lblscore2.caption = numberText(score);
    Lblscore1.visible = true;
    Lblscore2.visible = true;
    Lblballs2.caption = numberText(ballcount);
    Lblballs1.visible = true;
    Lblballs2.visible = true;
    Lblvat2.caption = numberText(visittime);
    Lblvat1.visible = true;
    Lblvat2.visible = true;
    Lblhigh1.visible = true;
    Lblhigh2.visible = true;
    Cmdstart.visible = false;
    Lblteksti.visible = false;
    Lblvatxt.visible = false;
    Lblvatxt2.visible = false;
    steer = 0;
    for (LineSegment& side : Line2) {
        side.visible = false;
    }
    for (Sprite& ball : Imgpallo) {
        ball.visible = false;
    }
    Tmr2.enabled = true;
    visitarea();
    Pic1.enabled = true;
}

void Frmskitter::Pic1_KeyDown(int16_t KeyCode, int16_t /*Shift*/) {
    // The arrow pressed last wins, paused or not.
    if (KeyCode == vk_right) steer = 1;
    if (KeyCode == vk_down) steer = 2;
    if (KeyCode == vk_left) steer = 3;
    if (KeyCode == vk_up) steer = 4;
    if (KeyCode != vk_f12) return;
    if (paused == 0) {
        Tmr2.enabled = false;
        Tmr3.enabled = false;
        paused = 1;
        Lblpause.visible = true;
    } else {
        Tmr2.enabled = true;
        Tmr3.enabled = true;
        paused = 0;
        Lblpause.visible = false;
    }
}

void Frmskitter::Pic1_KeyUp(int16_t KeyCode, int16_t /*Shift*/) {
    // Only releasing the arrow in force stops the player.
    if (KeyCode == vk_right && steer == 1) steer = 0;
    if (KeyCode == vk_down && steer == 2) steer = 0;
    if (KeyCode == vk_left && steer == 3) steer = 0;
    if (KeyCode == vk_up && steer == 4) steer = 0;
}

void Frmskitter::peliloppu() {
    // Safe to run several times in one tick: every step but the high score sets the same
    // values again, and the strict test lets the high score rise only once.
    Tmr2.enabled = false;
    Tmr3.enabled = false;
    Pic1.enabled = false;
    Imgkuollut.left = Imgpelaaja.left;
    Imgkuollut.top = Imgpelaaja.top;
    Imgkuollut.visible = true;
    Imgpelaaja.visible = false;
    if (score > highscore) {
        highscore = score;
        Lblhigh2.caption = numberText(highscore);
        Lblhigh1.visible = true;
        Lblhigh2.visible = true;
    }
    Cmdnew.visible = true;
}

} // namespace skitter
