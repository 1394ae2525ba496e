// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"
#include "game/replay_format.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace skitter::replay {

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

} // namespace skitter::replay
