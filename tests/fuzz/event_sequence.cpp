#include "event_sequence.h"

#include "game/frmskitter.h"
#include "invariants.h"
#include "sim_clock.h"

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
    Session() : watcher_(g_), clock_(g_) {
        const std::string failure = invariants::checkState(g_);
        if (failure.empty()) return;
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

  private:
    void walkTowardsTheSquare() {
        const int16_t want = testing::arrowTowardsTheSquare(g_);
        const int16_t held = testing::arrowInForce(g_);
        if (want == held) return;
        if (held != 0) keyUp(held, 0);
        if (want != 0) keyDown(want, 0);
    }

    void done(Event event) {
        clock_.sync();
        check(event, "a single event");
    }

    void check(Event event, const char* how) {
        ++events_;
        const std::string failure = watcher_.after(event, g_);
        if (failure.empty()) return;
        std::fprintf(stderr, "invariant broken after %s (%s, event %ld, %ld ms): %s\n",
                     invariants::eventName(event), how, events_, static_cast<long>(clock_.now()),
                     failure.c_str());
        throw Broken{};
    }

    Frmskitter g_;
    invariants::Watcher watcher_;
    testing::SimClock clock_;
    long events_ = 0;
};

void play(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Session s;
    while (!in.empty()) {
        const uint8_t op = in.byte();
        switch (op % 12) {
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
        default:
            // Up to two seconds of the clock; the op's high bit switches the autopilot on.
            s.run(8 * (in.byte() + 1), (op & 0x80U) != 0);
            break;
        }
    }
}

} // namespace

bool playEvents(const uint8_t* data, std::size_t size) {
    try {
        play(data, size);
    } catch (const Broken&) {
        return false;
    }
    return true;
}

} // namespace skitter::fuzz
