// SPDX-License-Identifier: MIT
#pragma once

#include "game/input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A recorded game: the inputs that reached the game's handlers, each with its game time since
// the window opened, the stalls that made the clock drop a backlog, and a closing summary of the
// final state. The random source is never seeded and every tick runs at its own due time, so
// these decide the whole game: a replay on any clock, at any speed, ends in the same state.
namespace skitter::replay {

inline constexpr std::string_view format_name = "skitterblaster-replay";
inline constexpr int format_version = 1;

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
    std::string program_version;
    std::vector<Event> events;
    Time end{};
    Summary summary;
};

struct ReadError {
    std::size_t line = 0; // 1 for the first line
    std::string message;
};

// "score 12, high score 40, balls 11, screen over, hash 00ff..."
[[nodiscard]] std::string describe(const Summary& summary);

// The lines of the format, each ending with its line feed.
[[nodiscard]] std::string headerLine(std::string_view program_version);
[[nodiscard]] std::string eventLine(const Event& event);
[[nodiscard]] std::string endLine(Time at, const Summary& summary);

// Reads a whole recording. Anything that is not one, to the last byte, is an error naming the
// line where it stops being one.
[[nodiscard]] std::variant<Recording, ReadError> parse(std::string_view text);

} // namespace skitter::replay
