// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"
#include "game/input.h"
#include "game/replay_format.h"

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

    explicit Player(Recording recording, Frmskitter start = {});
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() override = default;

    // Plays forward up to game time `at` (no further than the end): the ticks, the recorded
    // stalls and the inputs, in their order. Stops for good at a divergence, and for now when
    // `stop` is asked.
    void advanceTo(Time at, const std::stop_token& stop = {});
    // A player of the same recording from its start, which shares this one's copies: run on
    // another thread, it keeps them ahead of this one. It must end before this player does.
    [[nodiscard]] std::unique_ptr<Player> scout() const;
    // To game time `at`, back or forth.
    void seek(Time at);

    [[nodiscard]] const Frmskitter& game() const { return game_; }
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
    [[nodiscard]] std::size_t copiesKept() const;

  private:
    // Where the replay is, apart from the game and its clock.
    struct Position {
        Time at{};            // the game time played to
        std::size_t next = 0; // the next line to play
        Time reached{-1};     // how far the clock has run (a stall may hold it back from `at`)
        std::size_t sync = 0; // no sync line before this one is still to come
        Time agreed{};        // the last sync point that agreed
        std::size_t agreed_line = 1;
        std::vector<GamePlayed> games;
        bool in_game = false;
        std::optional<Divergence> divergence;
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

    std::shared_ptr<const Recording> recording_; // shared with a scout
    std::vector<Time> starts_;
    Frmskitter game_;
    GameClock clock_{game_, Time{0}};
    Position pos_;
    std::shared_ptr<Copies> copies_;
    std::uint64_t changes_ = 0;
};

// A replay as a player watches it: at a speed, paused or not, on the clock of the window
// (`wall`, any monotonic time source), with the keys of a player that goes back and forth.
class Viewer {
  public:
    // Speeds are powers of two, from 1/4 to 16 times the game's own pace.
    static constexpr int slowest = -2;
    static constexpr int fastest = 4;
    static constexpr Time skip_by = std::chrono::seconds(5);

    Viewer(Recording recording, Time wall);
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    ~Viewer();

    // Plays to the game time that `wall` stands for.
    void update(Time wall);
    void togglePause(Time wall);
    void faster(Time wall);
    void slower(Time wall);
    // Back (negative) or forth by game time.
    void skip(Time by, Time wall);
    void toStart(Time wall);
    void toEnd(Time wall);
    void previousGame(Time wall);
    void nextGame(Time wall);

    // When the window next has something to show: the game's next change or the next whole
    // second of the position. Nothing while paused or at the end.
    [[nodiscard]] std::optional<Time> nextWakeUp(Time wall) const;
    [[nodiscard]] Time gameTimeAt(Time wall) const;

    [[nodiscard]] const Player& player() const { return player_; }
    // Whether the scout has passed the whole recording (or stopped at a divergence).
    [[nodiscard]] bool scouted() const { return scouted_; }
    [[nodiscard]] bool paused() const { return paused_; }
    // 2 to the power of this times the game's pace.
    [[nodiscard]] int speed() const { return speed_; }
    // "1:23 / 5:40", then "×2" at another speed than 1, "paused", "(end)" or "(cut short)" at
    // the end, and where it parts from the recording.
    [[nodiscard]] std::string status() const;

  private:
    void rebase(Time wall);
    void jump(Time to, Time wall);

    Player player_;
    std::unique_ptr<Player> scout_;
    std::atomic<bool> scouted_ = false;
    // Passes the recording once, ahead of the player, keeping the copies for later seeks; it is
    // stopped and joined before the players go.
    std::jthread scouting_;
    Time base_wall_{};
    Time base_game_{};
    int speed_ = 0;
    bool paused_ = false;
};

} // namespace skitter::replay
