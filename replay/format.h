// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"
#include "game/input.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A recorded game: the inputs that reached the game's handlers, each with its game time since
// the window opened, the stalls that made the clock drop a backlog, a sync point with the
// state's hash at every second tick (from version 2 on), and a closing summary of the final
// state. The random source is never seeded and every tick runs at its own due time, so
// these decide the whole game: a replay on any clock, at any speed, ends in the same state.
namespace skitter::replay {

using Time = GameClock::Time;

inline constexpr std::string_view format_name = "skitterblaster-replay";
// The version written; every version from the oldest on is read.
inline constexpr int format_version = 2;
inline constexpr int oldest_format_version = 1;
// The first version with sync points.
inline constexpr int sync_format_version = 2;

// What a recording may hold: more is not a recording (a ten-hour game with held keys is about a
// third of this), and reading it would only fill the memory.
inline constexpr std::size_t max_file_bytes = std::size_t{64} << 20;
inline constexpr std::size_t max_line_chars = 200;
// Times up to a hundred years of play.
inline constexpr std::int64_t max_time_ns = 100LL * 365 * 24 * 3600 * 1'000'000'000LL;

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
    int format_version = replay::format_version;
    std::string program_version;
    // Every line between the header and the end line, in the file's order: events[k] is on
    // line k + 2.
    std::vector<Input> events;
    // The time of the end line; in a recording cut short, of its last complete line.
    Time end{};
    Summary summary; // what the end line says; nothing of it in a recording cut short
    // The file stops before its end line: a crash, a kill, or a copy taken during the game.
    bool cut_short = false;
};

[[nodiscard]] constexpr std::size_t lineOf(std::size_t event_index) {
    return event_index + 2;
}

struct ReadError {
    std::size_t line = 0; // 1 for the first line
    std::string message;
};

// "score 12, high score 40, balls 11, screen over, hash 00ff..."
[[nodiscard]] std::string describe(const Summary& summary);

// The lines of the format, each ending with its line feed.
[[nodiscard]] std::string headerLine(std::string_view program_version);
[[nodiscard]] std::string eventLine(const Input& event);
[[nodiscard]] std::string endLine(Time at, const Summary& summary);

// A game time as a player reads it: "1:23" (minutes and whole seconds), or with `millis`
// "1:23.456"; hours as "1:02:03".
[[nodiscard]] std::string clockText(Time at, bool millis = false);
// A game time as a player writes it: seconds ("83.5"), minutes and seconds ("1:23", "1:23.4"),
// or hours, minutes and seconds ("1:02:03"), with up to nine decimals. Nothing for anything
// else, a minute or second field of 60 or more after a colon, or more than max_time_ns.
[[nodiscard]] std::optional<Time> timeOfText(std::string_view text);

// Reads a recording as its bytes come, line by line, so that what is no recording is refused
// at its first wrong line, before the rest is read. Anything that is not the format, to the last
// byte, is an error naming the line where it stops being one; a file that stops before its end
// line is a recording cut short, up to its last complete line (a last line without its line
// feed is the event in flight, and is left out).
class LineReader {
  public:
    // The next bytes of the file. After an error the rest is of no use.
    [[nodiscard]] std::optional<ReadError> feed(std::string_view bytes);
    // The file ended.
    [[nodiscard]] std::variant<Recording, ReadError> finish();
    // Bytes taken so far.
    [[nodiscard]] std::size_t size() const { return bytes_; }
    // The line the next byte would be on, for a refusal of what comes after the text.
    [[nodiscard]] std::size_t nextLine() const { return line_ + 1; }
    // What the lines so far hold, while the file still grows (a recording being made): its end
    // is the time of the last whole line until the end line comes.
    [[nodiscard]] const Recording& sofar() const { return r_; }
    [[nodiscard]] Time lastTime() const { return ended_ ? r_.end : last_; }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] bool headerRead() const { return line_ > 1 || (line_ == 1 && partial_.empty()); }

  private:
    std::optional<ReadError> line(std::string_view text);
    [[nodiscard]] ReadError fail(std::string message) const { return {line_, std::move(message)}; }
    std::optional<ReadError> header(std::string_view text);
    [[nodiscard]] static ReadError notARecording();
    [[nodiscard]] static bool startsLikeARecording(std::string_view begun);
    std::optional<ReadError> event(const std::vector<std::string_view>& f, Input& e) const;
    std::optional<ReadError> summary(const std::vector<std::string_view>& f);

    Recording r_;
    std::string partial_; // the line begun and not yet ended
    std::size_t bytes_ = 0;
    std::size_t line_ = 0;
    bool ended_ = false;
    Time last_{};
    std::optional<ReadError> error_;
};

// The whole text at once.
[[nodiscard]] std::variant<Recording, ReadError> parse(std::string_view text);

} // namespace skitter::replay
