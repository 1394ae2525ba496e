// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "invariants.h"

#include <array>
#include <cstdint>

namespace skitter::testing {

// The game's three timers on a simulated millisecond clock, as the window runs them: a timer
// counts from the moment it is enabled or given a new interval, and one that a handler
// disables does not fire again. Nothing here waits; a test decides how far time goes.
class SimClock {
  public:
    explicit SimClock(Frmskitter& g) : g_(g) { sync(); }

    [[nodiscard]] int64_t now() const { return now_; }

    // Advances by one millisecond and runs each handler that falls due, in timer order,
    // calling after(event) once each has run.
    template <typename After> void step(After&& after) {
        ++now_;
        fire(0, after);
        fire(1, after);
        fire(2, after);
    }

    // Brings the schedule in line with the timers after an event from outside the clock.
    void sync() {
        const std::array<const Timer*, 3> timers{&g_.Tmr1, &g_.Tmr2, &g_.Tmr3};
        for (std::size_t k = 0; k < timers.size(); ++k) {
            const Timer& t = *timers[k];
            if (!t.enabled) {
                due_[k] = -1;
            } else if (!applied_[k].enabled || applied_[k].interval_ms != t.interval_ms) {
                due_[k] = now_ + t.interval_ms;
            }
            applied_[k] = t;
        }
    }

  private:
    template <typename After> void fire(std::size_t k, After& after) {
        if (due_[k] != now_) return;
        due_[k] += applied_[k].interval_ms;
        switch (k) {
        case 0:
            g_.Tmr1_Timer();
            break;
        case 1:
            g_.Tmr2_Timer();
            break;
        default:
            g_.Tmr3_Timer();
            break;
        }
        sync();
        after(k == 0 ? invariants::Event::Churn
                     : (k == 1 ? invariants::Event::Second : invariants::Event::Motion));
    }

    Frmskitter& g_;
    int64_t now_ = 0;
    std::array<int64_t, 3> due_{-1, -1, -1};
    std::array<Timer, 3> applied_{};
};

// The arrow a player presses to walk towards the red square: first along the row, then
// along the column, until the player stands wholly inside it. 0 once there.
inline int16_t arrowTowardsTheSquare(const Frmskitter& g) {
    const float L = g.Imgpelaaja.left;
    const float T = g.Imgpelaaja.top;
    if (L < g.areax) return vk_right;
    if (L > g.areax + 360) return vk_left;
    if (T < static_cast<float>(g.areay)) return vk_down;
    if (T > static_cast<float>(g.areay) + 360) return vk_up;
    return 0;
}

// The arrow whose code `steer` holds, 0 for none.
inline int16_t arrowInForce(const Frmskitter& g) {
    static constexpr std::array<int16_t, 5> arrows{0, vk_right, vk_down, vk_left, vk_up};
    return g.steer >= 0 && g.steer <= 4 ? arrows[static_cast<std::size_t>(g.steer)] : 0;
}

// Presses the arrow towards the red square, releasing the one held first, as a player walking
// there would; calls after(event) once each key event has run.
template <typename After> void steerTowardsTheSquare(Frmskitter& g, After&& after) {
    const int16_t want = arrowTowardsTheSquare(g);
    const int16_t held = arrowInForce(g);
    if (want == held) return;
    if (held != 0) {
        g.Pic1_KeyUp(held, 0);
        after(invariants::Event::KeyUp);
    }
    if (want != 0) {
        g.Pic1_KeyDown(want, 0);
        after(invariants::Event::KeyDown);
    }
}

} // namespace skitter::testing
