// SPDX-License-Identifier: MIT
#include "event_sequence.h"

#include "game/frmskitter.h"
#include "invariants.h"
#include "sim_clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace skitter::fuzz {
namespace {

using invariants::Event;

// The input, read front to back; once it runs out every read gives 0.
class Bytes {
  public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
    int16_t word() {
        const auto high = static_cast<unsigned>(byte());
        return static_cast<int16_t>(static_cast<uint16_t>((high << 8U) | byte()));
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Thrown once a broken invariant has been reported, to end the run.
struct Broken {};

constexpr std::array<int16_t, 4> arrow_keys{vk_left, vk_up, vk_right, vk_down};

// One program run: the game, a clock for its timers, and the invariants' watch over both.
// Only what the window can deliver is delivered: a click of a shown button, keys while the
// key panel is enabled, ticks of enabled timers.
class Session {
  public:
    Session() : watcher_(g_), clock_(g_) {}

    [[nodiscard]] const Outcome& outcome() const { return outcome_; }

    void checkOpening() {
        const std::string failure = invariants::checkState(g_);
        if (failure.empty()) return;
        outcome_.held = false;
        std::fprintf(stderr, "invariant broken in the opening state: %s\n", failure.c_str());
        throw Broken{};
    }

    void click() {
        if (g_.Cmdstart.visible) {
            g_.Cmdstart_Click();
            done(Event::Start);
        } else if (g_.Cmdnew.visible) {
            g_.Cmdnew_Click();
            done(Event::NewGame);
        }
    }

    void keyDown(int16_t code, int16_t shift) {
        if (!g_.Pic1.enabled) return;
        g_.Pic1_KeyDown(code, shift);
        done(Event::KeyDown);
    }

    void keyUp(int16_t code, int16_t shift) {
        if (!g_.Pic1.enabled) return;
        g_.Pic1_KeyUp(code, shift);
        done(Event::KeyUp);
    }

    void churnTick() {
        if (!g_.Tmr1.enabled) return;
        g_.Tmr1_Timer();
        done(Event::Churn);
    }

    void secondTick() {
        if (!g_.Tmr2.enabled) return;
        g_.Tmr2_Timer();
        done(Event::Second);
    }

    void motionTick() {
        if (!g_.Tmr3.enabled) return;
        g_.Tmr3_Timer();
        done(Event::Motion);
    }

    // Lets the clock run, each timer at its interval; with the autopilot on, a player walks to
    // the square between ticks, pressing and releasing arrows.
    void run(int ms, bool autopilot) {
        for (int t = 0; t < ms; ++t) {
            clock_.step([this](Event event) { check(event, "a timer of the clock"); });
            if (autopilot) walkTowardsTheSquare();
        }
    }

    void seconds(int count, int motionTicks) {
        for (int n = 0; n < count; ++n) {
            secondTick();
            for (int k = 0; k < motionTicks; ++k) {
                dodgeTowardsTheSquare();
                motionTick();
            }
        }
    }

  private:
    void walkTowardsTheSquare() { steer(testing::arrowTowardsTheSquare(g_)); }

    // A player who looks one motion tick ahead: the way to the square if it survives the
    // tick, else standing still, else any arrow that does. Without it no game lives long
    // enough to fill the field.
    void dodgeTowardsTheSquare() {
        if (!g_.Pic1.enabled || !g_.Tmr3.enabled) return;
        const int16_t held = testing::arrowInForce(g_);
        const std::array<int16_t, 6> choices{
            testing::arrowTowardsTheSquare(g_), 0, vk_right, vk_down, vk_left, vk_up};
        for (const int16_t arrow : choices) {
            Frmskitter trial = g_;
            if (arrow == 0 && held != 0) trial.Pic1_KeyUp(held, 0);
            if (arrow != 0) trial.Pic1_KeyDown(arrow, 0);
            trial.Tmr3_Timer();
            if (trial.Pic1.enabled) {
                steer(arrow);
                return;
            }
        }
    }

    // Presses `arrow` (0: releases the arrow held), releasing the one held first.
    void steer(int16_t arrow) {
        const int16_t held = testing::arrowInForce(g_);
        if (arrow == held) return;
        if (held != 0) keyUp(held, 0);
        if (arrow != 0) keyDown(arrow, 0);
    }

    void done(Event event) {
        clock_.sync();
        check(event, "a single event");
    }

    void check(Event event, const char* how) {
        ++outcome_.events;
        const std::string failure = watcher_.after(event, g_);
        outcome_.mostBalls = std::max<int>(outcome_.mostBalls, g_.ballcount);
        if (inPlay_ && g_.Cmdnew.visible) ++outcome_.gamesOver;
        inPlay_ = g_.Pic1.enabled;
        if (failure.empty()) return;
        outcome_.held = false;
        std::fprintf(stderr, "invariant broken after %s (%s, event %ld, %ld ms): %s\n",
                     invariants::eventName(event), how, outcome_.events,
                     static_cast<long>(clock_.now()), failure.c_str());
        throw Broken{};
    }

    Frmskitter g_;
    invariants::Watcher watcher_;
    testing::SimClock clock_;
    Outcome outcome_;
    bool inPlay_ = false;
};

void play(const uint8_t* data, std::size_t size, Session& s) {
    Bytes in(data, size);
    s.checkOpening();
    while (!in.empty()) {
        const uint8_t op = in.byte();
        switch (op % 13) {
        case 0:
            s.click();
            break;
        case 1:
            s.keyDown(arrow_keys[in.byte() % 4], 0);
            break;
        case 2:
            s.keyUp(arrow_keys[in.byte() % 4], 0);
            break;
        case 3:
            s.keyDown(vk_f12, static_cast<int16_t>(in.byte() % 8));
            break;
        case 4:
            s.keyUp(vk_f12, static_cast<int16_t>(in.byte() % 8));
            break;
        case 5: {
            const int16_t code = in.word();
            s.keyDown(code, in.word());
            break;
        }
        case 6: {
            const int16_t code = in.word();
            s.keyUp(code, in.word());
            break;
        }
        case 7:
            s.churnTick();
            break;
        case 8:
            s.secondTick();
            break;
        case 9:
            s.motionTick();
            break;
        case 10:
            for (int n = in.byte(); n >= 0; --n)
                s.motionTick();
            break;
        case 11:
            // Up to two seconds of the clock; the op's high bit switches the autopilot on.
            s.run(8 * (in.byte() + 1), (op & 0x80U) != 0);
            break;
        default:
            // Long games: second ticks with 4..11 motion ticks between them, the player
            // dodging towards the square, so that the field fills with balls.
            s.seconds(in.byte() + 1, 4 + (op >> 5U));
            break;
        }
    }
}

} // namespace

Outcome playEvents(const uint8_t* data, std::size_t size) {
    Session s;
    try {
        play(data, size, s);
    } catch (const Broken&) {
        // Reported where it broke; the outcome says so.
    }
    return s.outcome();
}

} // namespace skitter::fuzz
