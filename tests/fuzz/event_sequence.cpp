// SPDX-License-Identifier: MIT
#include "event_sequence.h"

#include "bytes.h"
#include "checkpoints.h"
#include "clock_oracle.h"
#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "invariants.h"
#include "steering.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace skitter::fuzz {
namespace {

using invariants::Event;
using namespace std::chrono_literals;
using Time = GameClock::Time;

// Thrown once a broken check has been reported, to end the run.
struct Broken {};

constexpr std::array<int16_t, 4> arrow_keys{vk_left, vk_up, vk_right, vk_down};
constexpr Time frame = Time(16'666'667);

// What one input may cost: an advance of the clock counts 1, a motion or second tick 1 and 1
// more for every 16 balls on the field, a judgement of the game (which looks at all 320 balls)
// 6, a churn tick checked one by one a sixty-fourth. Some dozens of ticks on an empty field, a
// few on a full one: a couple of hundred microseconds under the sanitizers, so that a minute is
// hundreds of thousands of inputs. An input that has spent it ends there; long games are
// the long-run test's.
constexpr long tick_budget = 100;

// One program run: the game, its clock on a fake time, the oracle of the clock's promises and
// the invariants' watch. Only what the window can deliver is delivered: a click of a shown
// button, keys while the key panel is enabled; the ticks are the clock's.
class Session : private GameClock::Runner {
  public:
    explicit Session(const Frmskitter& start)
        : g_(start), clock_(g_, now_), oracle_(g_, now_), watcher_(g_) {}

    [[nodiscard]] const Outcome& outcome() const { return outcome_; }
    [[nodiscard]] bool spent() const { return cost_ >= tick_budget; }
    [[nodiscard]] const Frmskitter& game() const { return g_; }
    [[nodiscard]] const GameClock& clock() const { return clock_; }
    [[nodiscard]] Time now() const { return now_; }

    void checkOpening() { report(invariants::checkState(g_), "in the opening state"); }

    void click() {
        if (g_.Cmdstart.visible) {
            input(Event::Start, [](Frmskitter& g) { g.Cmdstart_Click(); });
        } else if (g_.Cmdnew.visible) {
            input(Event::NewGame, [](Frmskitter& g) { g.Cmdnew_Click(); });
        }
    }

    void key(bool down, int16_t code, int16_t shift) {
        if (!g_.Pic1.enabled) return;
        if (down) {
            input(Event::KeyDown, [=](Frmskitter& g) { g.Pic1_KeyDown(code, shift); });
        } else {
            input(Event::KeyUp, [=](Frmskitter& g) { g.Pic1_KeyUp(code, shift); });
        }
    }

    // Time passes by `step` and the owner, awake, advances the clock.
    void pass(Time step) {
        now_ += std::max(step, Time::zero());
        advance();
    }

    // A player who walks to the square, awake for every frame.
    void walk(int frames) {
        for (int f = 0; f < frames && !spent(); ++f) {
            pass(frame);
            if (!g_.Pic1.enabled) continue;
            const int16_t want = testing::arrowTowardsTheSquare(g_);
            const int16_t held = testing::arrowInForce(g_);
            if (want == held) continue;
            if (held != 0) key(false, held, 0);
            if (want != 0) key(true, want, 0);
        }
    }

  private:
    template <typename Handler> void input(Event event, Handler handler) {
        advance();
        handler(g_);
        ++outcome_.events;
        check(event, "an input");
        clock_.follow(now_);
        oracle_.follow(g_, now_);
        report(oracle_.agreesWith(clock_, now_), "after an input");
    }

    // The game is judged once per advance, as one event: the ticks of a whole advance at the
    // 1 ms pace cost less than judging a full field after each of them. An advance of churn
    // ticks alone is judged by the random stream it leaves.
    void advance() {
        ++cost_;
        oracle_.beginAdvance(now_);
        game_ticks_ran_ = false;
        clock_.advanceTo(now_, *this);
        report(oracle_.agreesWith(clock_, now_), "after an advance");
        if (game_ticks_ran_) check(Event::Motion, "the ticks of an advance");
    }

    void runTicks(TimerId id, std::uint64_t count) override {
        const Time at = clock_.gameTime();
        ++outcome_.events;
        report(oracle_.ran(id, count, at, now_), "as the clock ran ticks");
        switch (id) {
        case TimerId::Tmr1:
            churn(count);
            break;
        case TimerId::Tmr2:
            cost_ += 1 + g_.ballcount / 16;
            game_ticks_ran_ = true;
            g_.Tmr2_Timer();
            break;
        case TimerId::Tmr3:
            cost_ += 1 + g_.ballcount / 16;
            game_ticks_ran_ = true;
            g_.Tmr3_Timer();
            break;
        }
        oracle_.follow(g_, at);
    }

    // A run of churn ticks must move the random stream exactly as that many single ticks do.
    void churn(std::uint64_t count) {
        RandomSource single = g_.rnd;
        for (std::uint64_t k = 1; k < count; ++k)
            (void)single.next();
        const auto pick = static_cast<float>(single.draw(ball_count));
        cost_ += static_cast<long>(count / 64);
        g_.churn(count);
        if (!(g_.rnd == single) || g_.pick != pick) {
            report("a run of churn ticks left the random stream elsewhere than single ones", "");
        }
    }

    void check(Event event, const char* how) {
        cost_ += 6;
        const std::string failure = watcher_.after(event, g_);
        outcome_.mostBalls = std::max<int>(outcome_.mostBalls, g_.ballcount);
        if (inPlay_ && g_.Cmdnew.visible) ++outcome_.gamesOver;
        inPlay_ = g_.Pic1.enabled;
        if (failure.empty()) return;
        report(std::string(invariants::eventName(event)) + " (" + how + "): " + failure, "");
    }

    void report(const std::string& failure, const char* where) {
        if (failure.empty()) return;
        outcome_.held = false;
        std::fprintf(stderr, "broken %s at %lld ns, event %ld: %s\n", where,
                     static_cast<long long>(now_.count()), outcome_.events, failure.c_str());
        throw Broken{};
    }

    Time now_ = 1h; // any start will do
    Frmskitter g_;
    GameClock clock_;
    ClockOracle oracle_;
    invariants::Watcher watcher_;
    Outcome outcome_;
    bool inPlay_ = false;
    bool game_ticks_ran_ = false;
    long cost_ = 0;
};

// The start the first byte chooses: program start mostly, else one of the checkpoints.
Frmskitter opening(uint8_t choice) {
    if (choice < 192) return Frmskitter{};
    return checkpoint(choice % checkpoint_count);
}

void play(Bytes& in, Session& s) {
    while (!in.empty() && !s.spent()) {
        const uint8_t op = in.byte();
        const auto shift = static_cast<int16_t>((op >> 4U) & 7U);
        switch (op % 13) {
        case 0:
            s.click();
            break;
        case 1:
        case 2:
            s.key(op % 13 == 1, arrow_keys[in.byte() % 4], shift);
            break;
        case 3:
        case 4:
            s.key(op % 13 == 3, vk_f12, shift);
            break;
        case 5:
        case 6: {
            const auto code = static_cast<int16_t>(in.word());
            s.key(op % 13 == 5, code, static_cast<int16_t>(in.word()));
            break;
        }
        case 7:
            // Within one frame, to the 256 ns.
            s.pass(Time(256 * static_cast<long>(in.word() % 65'104)));
            break;
        case 8:
            // A few frames, as a window awake for each of them sees them.
            for (int f = in.byte() % 16; f >= 0; --f)
                s.pass(frame);
            break;
        case 9:
            // Many ticks in one advance: up to the backlog that is still played, and beyond.
            s.pass(std::chrono::milliseconds(in.byte() + 1));
            break;
        case 10:
            // A stall: the process stopped, the machine suspended.
            s.pass(GameClock::max_backlog + std::chrono::milliseconds(in.word()) + 1ns);
            break;
        case 11: {
            // Just before, at or just after the next tick of a timer.
            const auto id = static_cast<TimerId>(in.byte() % 3);
            const auto delta = Time(static_cast<int>(in.byte() % 5) - 2);
            if (const auto due = s.clock().nextDue(id)) s.pass(*due - s.now() + delta);
            break;
        }
        default:
            s.walk(in.byte() + 1);
            break;
        }
    }
}

} // namespace

Outcome playEvents(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const uint8_t choice = in.byte();
    Session s(opening(choice));
    try {
        // Each opening is the same every time: judged on its own once.
        static std::array<bool, 256> judged{};
        if (!judged[choice]) s.checkOpening();
        judged[choice] = true;
        play(in, s);
    } catch (const Broken&) {
        // Reported where it broke; the outcome says so.
    }
    return s.outcome();
}

} // namespace skitter::fuzz
