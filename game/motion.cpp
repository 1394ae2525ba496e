// The motion tick: balls fly and rebound, the player steps, then the visit and collision tests.
#include "game/motion.h"
#include "game/frmskitter.h"

namespace skitter {

int16_t rebound(int16_t code, float left, float top) {
    // Every rule is tested in full and reads the code as the rules above left it. On the grid
    // at most one matches, but the order is kept so that it also holds off the grid.
    const float L = left;
    const float T = top;
    if (code == dir_n && T == wall_top) code = dir_s;
    if (code == dir_ne && L == wall_right && T == wall_top) code = dir_sw;
    if (code == dir_ne && L == wall_right && T > wall_top) code = dir_nw;
    if (code == dir_ne && L < wall_right && T == wall_top) code = dir_se;
    if (code == dir_e && L == wall_right) code = dir_w;
    if (code == dir_se && L == wall_right && T == wall_bottom) code = dir_nw;
    if (code == dir_se && L == wall_right && T < wall_bottom) code = dir_sw;
    if (code == dir_se && L < wall_right && T == wall_bottom) code = dir_ne;
    if (code == dir_s && T == wall_bottom) code = dir_n;
    if (code == dir_sw && L == wall_left && T == wall_bottom) code = dir_ne;
    if (code == dir_sw && L == wall_left && T < wall_bottom) code = dir_se;
    if (code == dir_sw && L > wall_left && T == wall_bottom) code = dir_nw;
    if (code == dir_w && L == wall_left) code = dir_e;
    if (code == dir_nw && L == wall_left && T == wall_top) code = dir_se;
    if (code == dir_nw && L == wall_left && T > wall_top) code = dir_ne;
    if (code == dir_nw && L > wall_left && T == wall_top) code = dir_sw;
    return code;
}

void Frmskitter::Tmr3_Timer() {
    for (std::size_t ballno = 0; ballno < Imgpallo.size(); ++ballno) {
        moveBall(ballno);
        balldir[ballno] = rebound(balldir[ballno], Imgpallo[ballno].left, Imgpallo[ballno].top);
    }
    movePlayer();
    tarkistava();
    tarkistatormays();
}

void Frmskitter::moveBall(std::size_t ballno) {
    // Only the code counts: the hidden waiting ball moves too, by its slot number.
    Sprite& ball = Imgpallo[ballno];
    switch (balldir[ballno]) {
    case dir_n:
        ball.top -= grid_twips;
        break;
    case dir_ne:
        ball.left += grid_twips;
        ball.top -= grid_twips;
        break;
    case dir_e:
        ball.left += grid_twips;
        break;
    case dir_se:
        ball.left += grid_twips;
        ball.top += grid_twips;
        break;
    case dir_s:
        ball.top += grid_twips;
        break;
    case dir_sw:
        ball.left -= grid_twips;
        ball.top += grid_twips;
        break;
    case dir_w:
        ball.left -= grid_twips;
        break;
    case dir_nw:
        ball.left -= grid_twips;
        ball.top -= grid_twips;
        break;
    default:
        break;
    }
}

void Frmskitter::movePlayer() {
    // One row at most applies; each reads the edge afresh.
    if (steer == 1 && Imgpelaaja.left < player_max_left) Imgpelaaja.left += grid_twips;
    if (steer == 2 && Imgpelaaja.top < player_max_top) Imgpelaaja.top += grid_twips;
    if (steer == 3 && Imgpelaaja.left > player_min_left) Imgpelaaja.left -= grid_twips;
    if (steer == 4 && Imgpelaaja.top > player_min_top) Imgpelaaja.top -= grid_twips;
}

void Frmskitter::tarkistatormays() {
    // No early exit: every visible ball on the player block ends the game again, harmlessly.
    for (const Sprite& ball : Imgpallo) {
        if (!ball.visible) continue;
        if (ball.left == Imgpelaaja.left && ball.top == Imgpelaaja.top) peliloppu();
        if (ball.left == Imgpelaaja.left + 120 && ball.top == Imgpelaaja.top) peliloppu();
        if (ball.left == Imgpelaaja.left + 120 && ball.top == Imgpelaaja.top + 120) peliloppu();
        if (ball.left == Imgpelaaja.left && ball.top == Imgpelaaja.top + 120) peliloppu();
    }
}

} // namespace skitter
