// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace skitter::testing {

// A scripted value that makes draw(n) give k.
inline float drawing(int k, int n) {
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

// The values that make one visit-area placement give column draw `col` and row draw `row`.
inline std::vector<float> visitDraws(int col, int row) {
    return {drawing(col, 23), drawing(row, 49)};
}

// A game just started from the opening state, its first square placed from scripted draws.
inline Frmskitter startedGame(int col = 0, int row = 0) {
    Frmskitter g;
    g.rnd.script(visitDraws(col, row));
    g.Cmdstart_Click();
    return g;
}

// A game in play with the motion tick running and nothing on the field but the player.
inline Frmskitter emptyField() {
    Frmskitter g = startedGame();
    g.Tmr3.enabled = true;
    return g;
}

// Puts ball b on the field, visible and flying with the given code.
inline void placeBall(Frmskitter& g, std::size_t b, float left, float top, int16_t code) {
    g.Imgpallo[b] = {left, top, true};
    g.balldir[b] = code;
    g.launched[b] = 1;
}

inline bool isGameOver(const Frmskitter& g) {
    return !g.Tmr2.enabled && !g.Tmr3.enabled && !g.Pic1.enabled && g.Cmdnew.visible &&
           g.Imgkuollut.visible && !g.Imgpelaaja.visible;
}

} // namespace skitter::testing
