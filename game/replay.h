// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "game/game_clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A recorded game: the inputs that reached the game's handlers, each with its game time since
// the window opened, the stalls that made the clock drop a backlog, and a closing summary of the
// final state. The random source is never seeded and every tick runs at its own due time, so
// these decide the whole game: a replay on any clock, at any speed, ends in the same state.
namespace skitter::replay {

using Time = GameClock::Time;

inline constexpr std::string_view format_name = "skitterblaster-replay";
inline constexpr int format_version = 1;

// What a recording may hold: more is not a recording (a ten-hour game with held keys is about a
// third of this), and reading it would only fill the memory.
inline constexpr std::size_t max_file_bytes = std::size_t{64} << 20;
inline constexpr std::size_t max_line_chars = 200;
// Times up to a hundred years of play.
inline constexpr std::int64_t max_time_ns = 100LL * 365 * 24 * 3600 * 1'000'000'000LL;

enum class Kind : std::uint8_t { start, new_game, key_down, key_up, stall };

struct Event {
    Time at{}; // game time since the window opened
    Kind kind = Kind::start;
    std::int16_t code = 0;  // key events: the virtual-key code
    std::int16_t shift = 0; // key events: the shift state
    Time put_off{};         // stall: how far the second and motion ticks were put off
    bool operator==(const Event&) const = default;
};

enum class Screen : std::uint8_t { title, play, paused, over };

struct Summary {
    std::int16_t score = 0;
    std::int16_t highscore = 0;
    std::int16_t ballcount = 0;
    Screen screen = Screen::title;
    std::uint64_t hash = 0;
    bool operator==(const Summary&) const = default;
};

struct Recording {
    std::string program_version;
    std::vector<Event> events;
    Time end{};
    Summary summary;
};

struct ReadError {
    std::size_t line = 0; // 1 for the first line
    std::string message;
};

// A hash of the whole game state: every counter, table and control model, and the position of
// the random stream. Two games whose hashes differ are in different states.
[[nodiscard]] std::uint64_t stateHash(const Frmskitter& game);
[[nodiscard]] Summary summarize(const Frmskitter& game);
// "score 12, high score 40, balls 11, screen over, hash 00ff..."
[[nodiscard]] std::string describe(const Summary& summary);

// Whether the window hands this input to a handler at all: the key panel raises its key events
// only while enabled.
[[nodiscard]] bool reachesHandler(const Frmskitter& game, const Event& input);
// Calls the handler of an input event.
void deliverTo(Frmskitter& game, const Event& input);

// The lines of the format, each ending with its line feed.
[[nodiscard]] std::string headerLine(std::string_view program_version);
[[nodiscard]] std::string eventLine(const Event& event);
[[nodiscard]] std::string endLine(Time at, const Summary& summary);

// Reads a whole recording. Anything that is not one, to the last byte, is an error naming the
// line where it stops being one.
[[nodiscard]] std::variant<Recording, ReadError> parse(std::string_view text);
// Reads a file, at most max_file_bytes of it, and parses it; a file that cannot be read is an
// error of line 0.
[[nodiscard]] std::variant<Recording, ReadError> readFile(const std::string& path);

// Writes a recording as the game goes: each line reaches the file with one write() as it is
// made, so a crash or a kill loses at most the event in flight.
class Writer {
  public:
    // Creates `path` and writes the header. An existing file is replaced only with `replace`,
    // and only a regular file (a symbolic link, a pipe or a device is refused). On failure
    // returns nothing and says why in `error`.
    static std::optional<Writer> create(const std::string& path, bool replace,
                                        std::string_view program_version, std::string& error);

    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&& other) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    void input(const Event& event);
    // A stall: if advancing `clock` to `now` (on the clock's own time source, `origin` being
    // the moment the window opened) would put off the backlog, writes that down first.
    void noteStall(const GameClock& clock, Time origin, Time now);
    // The closing line; nothing is written after it.
    void end(Time at, const Summary& summary);
    [[nodiscard]] bool ended() const { return ended_; }
    // False once a write failed (a full disk): the recording is then cut short.
    [[nodiscard]] bool healthy() const { return healthy_; }

  private:
    explicit Writer(int fd) : fd_(fd) {}
    void write(const std::string& line);

    int fd_ = -1;
    Time last_{};
    bool ended_ = false;
    bool healthy_ = true;
};

// How far advancing `clock` to `now` would put off the second and motion ticks; nothing when
// it runs them all.
[[nodiscard]] std::optional<Time> stallAt(const GameClock& clock, Time now);

// Advances the clock to `now` running every tick on the way, however far behind it is: a replay
// plays a backlog the recorded game played, and drops only the ones the recording says it
// dropped.
void advanceWithoutStall(GameClock& clock, Time now, GameClock::Runner& runner);

// What a replay drives: the window, or a plain game for a check.
class Host {
  public:
    virtual ~Host() = default;
    virtual GameClock& gameClock() = 0;
    virtual GameClock::Runner& tickRunner() = 0;
    // Runs the handler of `input` at `now` and lets the clock follow.
    virtual void deliverRecorded(const Event& input, Time now) = 0;
};

// A plain game on a simulated clock that starts at 0, from the state given: what a check
// replays into.
class PlainHost final : public Host, private GameClock::Runner {
  public:
    explicit PlainHost(Frmskitter start = {}) : game_(std::move(start)) {}
    GameClock& gameClock() override { return clock_; }
    GameClock::Runner& tickRunner() override { return *this; }
    void deliverRecorded(const Event& input, Time now) override {
        if (reachesHandler(game_, input)) deliverTo(game_, input);
        clock_.follow(now);
    }
    [[nodiscard]] const Frmskitter& game() const { return game_; }

  private:
    void runTicks(TimerId id, std::uint64_t count) override { runTicksOf(game_, id, count); }

    Frmskitter game_;
    GameClock clock_{game_, Time{0}};
};

// Plays a recording into a host, up to any game time it is asked for.
class Player {
  public:
    // `origin`: the moment the host's window opened, on the host clock's time source.
    Player(Recording recording, Time origin);

    // Runs the recorded game up to game time `now` (no further than its end): the ticks, the
    // recorded stalls and the inputs, in their order.
    void advanceTo(Time now, Host& host);

    // When the host next has something to do, given when its clock next runs a tick that the
    // player sees: that tick unless a recorded stall or the end holds it back, or the next
    // recorded event. Times on the host clock's source.
    [[nodiscard]] std::optional<Time> nextWakeUp(std::optional<Time> view_tick) const;

    [[nodiscard]] bool finished() const { return finished_; }
    // Called once, when the replay has reached the recording's end.
    void onFinish(std::function<void()> call) { on_finish_ = std::move(call); }
    // Set when the replay could not follow the recording: a stall that found the clock in
    // another state than the recorded one. The summary then differs too.
    [[nodiscard]] bool diverged() const { return diverged_; }
    [[nodiscard]] const Recording& recording() const { return recording_; }

  private:
    // How far the clock may run before the next event: a stall puts off the tick it found due,
    // which must not run before it.
    [[nodiscard]] Time holdBefore(std::size_t next) const;
    void advanceClock(Host& host, Time game_time);

    Recording recording_;
    Time origin_;
    std::size_t next_ = 0;
    Time reached_{-1};
    bool finished_ = false;
    bool diverged_ = false;
    std::function<void()> on_finish_;
};

struct CheckResult {
    Summary replayed;
    bool diverged = false;
};

// The recorded game on a simulated clock, as fast as it runs.
[[nodiscard]] CheckResult check(const Recording& recording);

} // namespace skitter::replay
