// SPDX-License-Identifier: MIT
#pragma once

#include "replay/player.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace skitter::replay {

// A replay as a player watches it: at a speed, paused or not, on the clock of the window
// (`wall`, any monotonic time source), with the keys of a player that goes back and forth.
class Viewer {
  public:
    // Speeds are powers of two, from 1/4 to 16 times the game's own pace.
    static constexpr int slowest = -2;
    static constexpr int fastest = 4;
    static constexpr Time skip_by = std::chrono::seconds(5);

    // Without `scout`, the recording may grow (grow()): one still being made. `scouted` is
    // called on the scout's thread once it has passed the whole recording.
    Viewer(Recording recording, Time wall, bool scout = true, std::function<void()> scouted = {});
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
    // To game time `to` (held within the recording).
    void seekTo(Time to, Time wall);
    void toStart(Time wall);
    void toEnd(Time wall);
    void previousGame(Time wall);
    void nextGame(Time wall);
    // The start of the best game (the highest score; the first of equals) of those known.
    void toBestGame(Time wall);
    // Paused, to the next or the previous motion tick: the frame straight play shows there.
    // Where no motion tick runs, forward goes to the game's next change, back to the start.
    void stepForward(Time wall);
    void stepBack(Time wall);
    void pause(Time wall);

    // Every game of the recording once the scout has passed it, else those played so far.
    [[nodiscard]] std::vector<GamePlayed> games() const;
    [[nodiscard]] std::optional<std::size_t> bestGame() const;

    // More of a recording still being made: see Player::extend(). A replay that stood at its
    // end goes on from there at its pace.
    // `more`: whether more may come (the recorder still writes).
    void grow(const Recording& lines, Time end, bool ended, bool more);
    // The recording is still being made.
    [[nodiscard]] bool live() const { return live_; }
    // A live replay follows its recorder, which is at game time `recorder_at` now: as far
    // behind as the lines come (a sync point every second of play), so that it plays on
    // smoothly, but no further.
    void follow(Time recorder_at, Time wall);

    // When the window next has something to show: the game's next change or the next whole
    // second of the position. Nothing while paused or at the end.
    // `every`: how often the position shown changes.
    [[nodiscard]] std::optional<Time> nextWakeUp(Time wall,
                                                 Time every = std::chrono::seconds(1)) const;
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
    bool live_ = false;
};

} // namespace skitter::replay
