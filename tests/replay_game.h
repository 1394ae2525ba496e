// SPDX-License-Identifier: MIT
#pragma once

#include "game/input.h"
#include "replay/check.h"
#include "replay/format.h"
#include "replay/reader.h"
#include "replay/state_hash.h"
#include "replay/viewer.h"
#include "replay/writer.h"
#include "steering.h"

#include <algorithm>
#include <array>
#include <string>
#include <variant>

namespace skitter::testing {

// A game played and recorded as the window plays it: the clock catches up at every wake-up and
// before every input, each input reaches its handler at that one moment, and the recording
// takes the inputs and the stalls. A player walks to the red square and now and then pauses.
class LiveGame : private GameClock::Runner {
  public:
    using Time = replay::Time;

    explicit LiveGame(const std::string& path, Time frame = std::chrono::milliseconds(16))
        : frame_(frame) {
        auto made = replay::Writer::create(path, false, "test");
        if (auto* error = std::get_if<replay::WriteError>(&made)) {
            error_ = error->message;
            return;
        }
        writer_.emplace(std::get<replay::Writer>(std::move(made)));
        if (const auto error = writer_->commit()) error_ = error->message;
    }

    // Why the file could not be created; empty when it was.
    [[nodiscard]] const std::string& error() const { return error_; }

    [[nodiscard]] const Frmskitter& game() const { return game_; }

    // Rounds of play from wherever the game is: New game if it is over, Start, then play
    // until a ball or the visit time ends it, or for `limit`.
    void playRounds(int rounds, Time limit) {
        for (int k = 0; k < rounds; ++k) {
            if (game_.Cmdnew.visible) {
                frames(std::chrono::milliseconds(700));
                input({.kind = InputKind::new_game});
            }
            frames(std::chrono::milliseconds(1300) + frame_ * k);
            input({.kind = InputKind::start});
            playUntilOver(limit);
        }
    }

    void playUntilOver(Time limit) {
        const Time until = now_ + limit;
        while (game_.Pic1.enabled && now_ < until) {
            frames(frame_);
            // A pause every twenty seconds of play or so, with F12 let go in between.
            if (now_ - last_pause_ > std::chrono::seconds(20)) {
                last_pause_ = now_;
                key(InputKind::key_down, vk_f12);
                key(InputKind::key_up, vk_f12);
                frames(std::chrono::milliseconds(900));
                key(InputKind::key_down, vk_f12);
                key(InputKind::key_up, vk_f12);
            }
            walk();
        }
    }

    // The kept long game: round after round, a stall in one of them.
    void playLongGame() {
        smart_ = true;
        playRounds(1, std::chrono::minutes(20));
        playRounds(1, std::chrono::seconds(10));
        if (game_.Pic1.enabled) stall(std::chrono::seconds(2));
        playUntilOver(std::chrono::seconds(30));
    }

    // The process stopped for `d`, then woke.
    void stall(Time d) {
        now_ += d;
        wake();
    }

    void finish() {
        wake();
        if (writer_) writer_->end(now_, replay::summarize(game_));
    }

  private:
    void runTicks(TimerId id, std::uint64_t count) override {
        runTicksOf(game_, id, count);
        // A sync point at every second tick, as the window writes them.
        if (id == TimerId::Tmr2 && writer_)
            writer_->sync(clock_.gameTime(), replay::stateHash(game_));
    }

    void wake() {
        if (const auto put_off = clock_.stallIf(now_); put_off && writer_)
            writer_->stall(now_, *put_off);
        clock_.advanceTo(now_, *this);
    }

    void frames(Time d) {
        const Time until = now_ + d;
        while (now_ + frame_ <= until) {
            now_ += frame_;
            wake();
        }
        now_ = until;
        wake();
    }

    void input(Input e) {
        // Inputs come between frames.
        now_ += input_delay;
        wake();
        if (!reachesHandler(game_, e)) return;
        e.at = now_;
        if (writer_) writer_->input(e);
        deliverTo(game_, e);
        clock_.follow(now_);
    }

    void key(InputKind kind, int16_t code) { input({.kind = kind, .code = code, .shift = 0}); }

    // Towards the red square, unless the balls as they fly would hit the player on the way
    // within the next frames: then whichever way they would not.
    void walk() {
        if (!game_.Tmr3.enabled) return;
        static constexpr std::array<int16_t, 5> arrow_of{0, vk_right, vk_down, vk_left, vk_up};
        const int16_t toward = arrowTowardsTheSquare(game_);
        const auto codeOf = [](int16_t arrow) {
            for (std::size_t c = 0; c < arrow_of.size(); ++c) {
                if (arrow_of[c] == arrow) return static_cast<int16_t>(c);
            }
            return int16_t{0};
        };
        const std::array<int16_t, 7> order{codeOf(toward), game_.steer, 0, 1, 2, 3, 4};
        int16_t chosen = order[0];
        int best = -1;
        for (const int16_t c : order) {
            const int lasts = survival(c);
            if (lasts > best) {
                best = lasts;
                chosen = c;
            }
        }
        if (chosen == game_.steer) return;
        const int16_t held = arrowInForce(game_);
        if (held != 0) key(InputKind::key_up, held);
        if (chosen != 0) key(InputKind::key_down, arrow_of[static_cast<std::size_t>(chosen)]);
    }

    // How many motion ticks the player lasts steering by `steer`, the balls flying and
    // launching as they will, up to a look-ahead of about a tenth of a second.
    [[nodiscard]] int survival(int16_t steer) const {
        if (!smart_) return 0;
        Frmskitter g = game_;
        // The key reaches the game when the input comes, a little after this frame.
        const Time keyAt = now_ + input_delay;
        const auto motion = clock_.nextDue(TimerId::Tmr3);
        auto second = clock_.nextDue(TimerId::Tmr2);
        if (!motion) return 0;
        Time t = *motion;
        const int ticks = std::clamp(120 / std::max(g.Tmr3.interval_ms, 1), 4, 120);
        for (int k = 0; k < ticks; ++k) {
            if (second && *second <= t) {
                g.Tmr2_Timer();
                *second += std::chrono::seconds(1);
            }
            if (t > keyAt) g.steer = steer;
            g.Tmr3_Timer();
            if (!g.Pic1.enabled) return k;
            t += std::chrono::milliseconds(std::max(g.Tmr3.interval_ms, 1));
        }
        return ticks;
    }

    static constexpr Time input_delay = std::chrono::microseconds(2345);

    Frmskitter game_;
    GameClock clock_{game_, Time{}};
    std::optional<replay::Writer> writer_;
    std::string error_;
    Time now_{};
    Time frame_;
    Time last_pause_ = std::chrono::seconds(-15);

  public:
    // A player who looks ahead at the balls, for long games.
    bool smart_ = false;
};

} // namespace skitter::testing
