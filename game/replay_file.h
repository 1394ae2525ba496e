// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"
#include "game/replay_format.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct z_stream_s;

namespace skitter::replay {

// Unpacks gzip, known by its magic bytes, into a line reader; passes anything else through.
class Unpacker {
  public:
    explicit Unpacker(LineReader& reader);
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;
    ~Unpacker();
    [[nodiscard]] std::optional<ReadError> feed(std::string_view bytes);
    // The bytes ended.
    [[nodiscard]] std::optional<ReadError> finish();

  private:
    std::optional<ReadError> inflate(std::string_view bytes);

    LineReader& reader_;
    std::unique_ptr<z_stream_s> stream_;
    std::string head_; // the first two bytes, which tell gzip
    std::string held_; // what came before they were both there
    bool decided_ = false;
    bool gzip_ = false;
    bool member_ended_ = false;
};

// A recording from bytes, plain or gzip.
[[nodiscard]] std::variant<Recording, ReadError> readBytes(std::string_view bytes);
// Reads a file, plain or gzip, as it parses; no more than max_file_bytes of unpacked text. A
// file that cannot be read or unpacked is an error of line 0.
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
    // A sync point: the hash of the whole state just after the second tick at `at`.
    void sync(Time at, std::uint64_t state_hash) {
        input({.at = at, .kind = Kind::sync, .hash = state_hash});
    }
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
