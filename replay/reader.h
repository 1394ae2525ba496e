// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"
#include "replay/format.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct z_stream_s;

namespace skitter::replay {

// Unpacks gzip, known by its magic bytes, into a line reader; passes anything else through.
// Members joined one after another unpack as one text; anything after the last one that is no
// member (a stray byte, part of a header) is refused on the line after the text.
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
    [[nodiscard]] ReadError trailing() const;

    LineReader& reader_;
    std::unique_ptr<z_stream_s> stream_;
    std::string head_; // the first two bytes, which tell gzip
    std::string held_; // what came before they were both there
    bool decided_ = false;
    bool gzip_ = false;
    bool member_ended_ = false;
    // Members unpacked to their end, and what the one under way has taken and given: bytes
    // after the last member that begin none are refused.
    std::size_t members_ = 0;
    std::size_t member_in_ = 0;
    std::size_t member_out_ = 0;
};

// A recording from bytes, plain or gzip.
[[nodiscard]] std::variant<Recording, ReadError> readBytes(std::string_view bytes);
// Reads a file, plain or gzip, as it parses; no more than max_file_bytes of unpacked text. A
// file that cannot be read or unpacked is an error of line 0.
[[nodiscard]] std::variant<Recording, ReadError> readFile(const std::string& path);

} // namespace skitter::replay
