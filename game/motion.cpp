// SPDX-License-Identifier: MIT
// The motion tick: balls fly and rebound, the player steps, then the visit and collision tests.
#include "game/motion.h"
#include "game/frmskitter.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

namespace {

// The move of each direction code in twips; codes outside 1..8 hold still.
struct Step {
    float dx;
    float dy;
};
constexpr std::array<Step, 9> steps{{{0, 0},
                                     {0, -grid_twips},
                                     {grid_twips, -grid_twips},
                                     {grid_twips, 0},
                                     {grid_twips, grid_twips},
                                     {0, grid_twips},
                                     {-grid_twips, grid_twips},
                                     {-grid_twips, 0},
                                     {-grid_twips, -grid_twips}}};

// Every rebound rule needs the ball on a wall, so a ball strictly inside them meets none.
bool withinTheWalls(float left, float top) {
    return left > wall_left && left < wall_right && top > wall_top && top < wall_bottom;
}

// One ball's move and, at a wall, its turn.
void moveBall(Sprite& ball, int16_t& code) {
    // Only the code counts: the hidden waiting ball moves too, by its slot number.
    const auto index = static_cast<std::uint16_t>(code);
    if (index >= steps.size()) return;
    // Adding the zero of an edge the code does not move keeps the edge's value (it could only
    // turn a -0 into a 0, which compare equal), and saves a branch per edge.
    ball.left += steps[index].dx;
    ball.top += steps[index].dy;
    if (!withinTheWalls(ball.left, ball.top)) code = rebound(code, ball.left, ball.top);
}

// The edges between which a ball can be found; order tests, unlike ==, need no care for NaN,
// so they make a cheap first filter before the exact cell tests.
struct Reach {
    float left;
    float right;
    float top;
    float bottom;

    [[nodiscard]] bool holds(const Sprite& ball) const {
        return ball.visible && ball.left >= left && ball.left <= right && ball.top >= top &&
               ball.top <= bottom;
    }
};

// Where they can be after the player's move of at most one grid step on each axis: from a
// step back to the second cell after a step on.
Reach playerBlockAfterAStep(const Sprite& player) {
    return {player.left - grid_twips, (player.left + grid_twips) + grid_twips,
            player.top - grid_twips, (player.top + grid_twips) + grid_twips};
}

} // namespace

void Frmskitter::Tmr3_Timer() {
    // Balls move before the player, and the collision test comes after the visit test. The
    // player moves at most one step, so while the balls move, the few that end up near
    // enough to be hit are noted, and the collision test looks at those alone, in index order.
    const Reach reach = playerBlockAfterAStep(Imgpelaaja);
    std::uint16_t count = 0;
    for (std::size_t ballno = 0; ballno < Imgpallo.size(); ++ballno) {
        moveBall(Imgpallo[ballno], balldir[ballno]);
        if (reach.holds(Imgpallo[ballno]))
            nearby.index[count++] = static_cast<std::uint16_t>(ballno);
    }
    nearby.count = count;
    nearby.noted = true;
    movePlayer();
    tarkistava();
    tarkistatormays();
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
    if (!nearby.noted) {
        for (const Sprite& ball : Imgpallo)
            collide(ball);
        return;
    }
    for (std::size_t n = 0; n < nearby.count; ++n)
        collide(Imgpallo[nearby.index[n]]);
    // Used up: the next call outside a tick looks at every ball again.
    nearby.count = 0;
    nearby.noted = false;
}

void Frmskitter::collide(const Sprite& ball) {
    // Each of the four cell tests that holds calls peliloppu; a ball lies on at most one cell.
    if (!ball.visible) return;
    const Sprite& player = Imgpelaaja;
    if (ball.left == player.left && ball.top == player.top) peliloppu();
    if (ball.left == player.left + grid_twips && ball.top == player.top) peliloppu();
    if (ball.left == player.left + grid_twips && ball.top == player.top + grid_twips) peliloppu();
    if (ball.left == player.left && ball.top == player.top + grid_twips) peliloppu();
}

} // namespace skitter
