// SPDX-License-Identifier: MIT
#include "play_setup.h"
#include "window/window_probe.h"

#include "game/motion.h"
#include "invariants.h"

#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace skitter::bench {

namespace {

// The first broken invariant of a game set up by hand, over the next `ticks` motion ticks on a
// copy, or "": a ball that leaves the field would mark the whole window in every frame, which
// real play never does, and the figures would measure that instead.
std::string checkSetUp(const Frmskitter& g, int ticks) {
    Frmskitter run = g;
    for (int t = 0; t <= ticks; ++t) {
        if (std::string broken = invariants::checkState(run); !broken.empty())
            return "after " + std::to_string(t) + " motion ticks: " + broken;
        if (!run.Pic1.enabled) return "the game ended after " + std::to_string(t) + " motion ticks";
        run.Tmr3_Timer();
    }
    return {};
}

} // namespace

void setUpPlay(GameWindow& w, int balls, std::optional<int> interval_ms) {
    probe(w).startButton()->click();
    Frmskitter& g = probe(w).game();
    g.Imgpelaaja.left = wall_left;
    g.Imgpelaaja.top = 8160;
    for (int b = 0; b < balls; ++b) {
        // Rows 1800 to 8040 and columns 600 to 13800: one step or more inside every wall.
        const auto row = static_cast<float>(1800 + 120 * (b % 53));
        const auto column = static_cast<float>(600 + 120 * ((b * 37) % 111));
        g.Imgpallo[static_cast<std::size_t>(b)] = {column, row, true};
        g.launched[static_cast<std::size_t>(b)] = 1;
        g.balldir[static_cast<std::size_t>(b)] = static_cast<int16_t>(b % 2 == 0 ? 3 : 7);
    }
    g.ballcount = static_cast<int16_t>(balls);
    g.Lblballs2.caption = numberText(g.ballcount);
    g.Tmr3.enabled = true;
    g.Tmr3.interval_ms = invariants::paceIntervalMs(balls);
    // Long enough for every ball to cross the field and back.
    if (const std::string broken = checkSetUp(g, 400); !broken.empty()) {
        std::fprintf(stderr, "the state set up for play breaks the game's rules, %s\n",
                     broken.c_str());
        std::exit(1);
    }
    if (interval_ms) g.Tmr3.interval_ms = *interval_ms;
    probe(w).followGame();
}

} // namespace skitter::bench
