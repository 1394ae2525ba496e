// SPDX-License-Identifier: MIT
#include "checkpoints.h"

#include "invariants.h"
#include "steering.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace skitter::fuzz {
namespace {

using invariants::Event;

// A scripted value that makes draw(n) give k.
float drawing(int k, int n) {
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}

constexpr std::array<int, checkpoint_count> ball_counts{50, 100, 150, 200, 250, 300, 319, 320};

// The game the long-run test plays, cut short: every ball flies up and down the column at
// left 600 and every square lies clear of it, so the player, walking to each square, lives.
// Eight motion ticks a second are enough for that walk.
class Player {
  public:
    Player() {
        scriptTheNextSquare();
        g_.Cmdstart_Click();
        check(Event::Start);
    }

    std::array<Frmskitter, checkpoint_count> play() {
        std::array<Frmskitter, checkpoint_count> saved{};
        std::size_t next = 0;
        while (next < saved.size()) {
            secondWithItsMotion();
            // The 320th ball leaves one second after the 319th is announced.
            if (g_.ballcount == ball_counts[next]) {
                saved[next] = g_;
                // The stream goes on unscripted from the checkpoint.
                saved[next].rnd.script({});
                ++next;
            }
        }
        return saved;
    }

  private:
    void secondWithItsMotion() {
        g_.rnd.script({drawing(announced_ % ball_count, ball_count), drawing(0, marker_count),
                       drawing(0, 110), drawing(announced_ % 52, 52)});
        g_.Tmr2_Timer();
        if (g_.rnd.scriptedLeft() == 0) ++announced_;
        check(Event::Second);
        for (int tick = 0; tick < 8 && g_.Tmr3.enabled; ++tick) {
            const int16_t want = testing::arrowTowardsTheSquare(g_);
            const int16_t held = testing::arrowInForce(g_);
            if (want != held && held != 0) {
                g_.Pic1_KeyUp(held, 0);
                check(Event::KeyUp);
            }
            if (want != held && want != 0) {
                g_.Pic1_KeyDown(want, 0);
                check(Event::KeyDown);
            }
            scriptTheNextSquare();
            g_.Tmr3_Timer();
            if (g_.rnd.scriptedLeft() == 0) ++visits_;
            check(Event::Motion);
        }
    }

    // Columns 4..22 keep the square's left edge at 960 or more.
    void scriptTheNextSquare() {
        g_.rnd.script({drawing(4 + visits_ % 19, 23), drawing((visits_ * 7) % 49, 49)});
    }

    void check(Event event) {
        const std::string failure = watcher_.after(event, g_);
        if (failure.empty() && g_.Pic1.enabled) return;
        std::fprintf(stderr, "the checkpoint game broke after a %s: %s\n",
                     invariants::eventName(event),
                     failure.empty() ? "the game ended" : failure.c_str());
        std::abort();
    }

    Frmskitter g_;
    invariants::Watcher watcher_{g_};
    int announced_ = 0;
    int visits_ = 0;
};

} // namespace

const Frmskitter& checkpoint(std::size_t k) {
    static const std::array<Frmskitter, checkpoint_count> saved = Player().play();
    return saved[k % saved.size()];
}

} // namespace skitter::fuzz
