// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "game/input.h"
#include "replay/format.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skitter::replay {

// Where a replay parts from its recording: an input that could not have reached the game at
// its time, a stall that found the clock otherwise, or a sync point whose hash differs.
struct Divergence {
    std::size_t line = 0; // the line of the file where it shows
    // The games were alike at `from` (the last sync point that agreed, or the start) and are
    // not at `to`.
    Time from{};
    Time to{};
    std::size_t after_line = 1; // the line of that last sync point that agreed (or the header)
    std::string message;
};

// One game of a session: from its Start to its game over, or to the end of the recording.
struct GamePlayed {
    Time began{};
    Time lasted{};
    std::int16_t score = 0;
    std::int16_t balls = 0;
    bool over = false; // false: still under way when the recording ends
};

// Plays a recording on a game of its own, on a simulated clock whose times are the
// recording's game times. It goes forward as asked, and to any time back or forth: it keeps a
// copy of the whole state at every interval of game time as it first passes it, so that
// a seek plays from the nearest copy before it, and shows exactly what straight play there
// shows. A scout (scout()) may pass the recording ahead of it on another thread, keeping the
// same copies, so that a seek to ground not yet watched is as quick.
class Player : private GameClock::Runner {
  public:
    // A copy every two seconds of game time, but no more than `max_copies` in all: a copy is
    // about 7 KB, and a seek plays at most one interval.
    static constexpr Time least_copy_interval = std::chrono::seconds(2);
    static constexpr std::size_t max_copies = 2000;

    // Whether the player keeps the copies that seeks play from. One that does not (a check,
    // which plays once from start to end) goes forward only.
    enum class Seeks : bool { no, yes };

    explicit Player(Recording recording, Frmskitter start = {}, Seeks seeks = Seeks::yes);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() override = default;

    // Plays forward up to game time `at` (no further than the end): the ticks, the recorded
    // stalls and the inputs, in their order. Stops for good at a divergence, and for now when
    // `stop` is asked.
    void advanceTo(Time at, const std::stop_token& stop = {});
    // A player of the same recording from its start, which shares this one's copies (nothing
    // from a player that keeps none): run on
    // another thread, it keeps them ahead of this one. It must end before this player does.
    [[nodiscard]] std::unique_ptr<Player> scout() const;
    // To game time `at`, back or forth (forth only for a player that keeps no copies).
    void seek(Time at);
    // The recording has grown (one still being made): `lines` holds every line so far, the
    // last at `end`, or the end line when `ended`. Only for a player with no scout.
    void extend(const Recording& lines, Time end, bool ended);

    [[nodiscard]] const Frmskitter& game() const { return game_; }
    // The game's clock, on game times.
    [[nodiscard]] const GameClock& clock() const { return clock_; }
    // The lines of the recording played so far (events()[0, played())).
    [[nodiscard]] std::size_t played() const { return pos_.next; }
    // The last motion tick before now, and the next one; nothing where there is none.
    [[nodiscard]] std::optional<Time> previousMotionTick() const;
    [[nodiscard]] std::optional<Time> nextMotionTick() const {
        return clock_.nextDue(TimerId::Tmr3);
    }
    [[nodiscard]] Time at() const { return pos_.at; }
    [[nodiscard]] Time length() const { return recording_->end; }
    [[nodiscard]] bool finished() const;
    // The next game time at which the game can change: a tick that the player sees, unless a
    // recorded stall holds it back, or the next line of the file. Nothing once finished.
    [[nodiscard]] std::optional<Time> nextChange() const;
    [[nodiscard]] const std::optional<Divergence>& divergence() const { return pos_.divergence; }
    // The games up to now, the last one as far as it has got.
    [[nodiscard]] std::vector<GamePlayed> games() const;
    // When each game of the recording begins: its Start.
    [[nodiscard]] const std::vector<Time>& gameStarts() const { return starts_; }
    // Grows whenever the game may have changed.
    [[nodiscard]] std::uint64_t changes() const { return changes_; }
    [[nodiscard]] const Recording& recording() const { return *recording_; }
    // The copies of the state kept so far for seeking.
    [[nodiscard]] std::size_t copiesKept() const;

  private:
    // Where the replay is, apart from the game and its clock.
    struct Position {
        Time at{};            // the game time played to
        std::size_t next = 0; // the next line to play
        // How far the clock has run (a stall may hold it back from `at`); nothing before it ran.
        std::optional<Time> reached;
        std::size_t sync = 0; // no sync line before this one is still to come
        Time agreed{};        // the last sync point that agreed
        std::size_t agreed_line = 1;
        std::vector<GamePlayed> games;
        bool in_game = false;
        std::optional<Divergence> divergence;
        // The times of the last two motion ticks run, the later last: a step back.
        std::array<std::optional<Time>, 2> motion;
    };
    // A copy of the whole state. Its clock runs on its own game, never on another's.
    struct Copy {
        Copy(Frmskitter g, const GameClock& c, Position p)
            : game(std::move(g)), clock(game, c), pos(std::move(p)) {}
        Frmskitter game;
        GameClock clock;
        Position pos;
    };

    // The copies, shared with a scout: kept in order from the start, each once, by whichever
    // player passes it first (both compute the same state there).
    struct Copies {
        std::mutex mutex;
        std::deque<Copy> list; // list[k] is the state at k * every
        Time every{};
    };

    Player(const Player& main, const Copy& start);
    void keepCopy();
    void runTicks(TimerId id, std::uint64_t count) override;
    void step(Time target);
    [[nodiscard]] Time holdBefore(std::size_t next) const;
    void advanceClock(Time game_time);
    void diverge(std::size_t line, Time to, std::string message);
    void checkSync(Time tick);

    std::shared_ptr<Recording> recording_; // shared with a scout, which only reads it
    std::vector<Time> starts_;
    Frmskitter game_;
    GameClock clock_{game_, Time{0}};
    Position pos_;
    std::shared_ptr<Copies> copies_;
    std::uint64_t changes_ = 0;
};

} // namespace skitter::replay
