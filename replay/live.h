// SPDX-License-Identifier: MIT
#pragma once

#include "replay/format.h"
#include "replay/reader.h"

#include <memory>
#include <optional>
#include <string>

// Recordings still being made: the recorder's lock on its file, and a reader that follows a
// file or a pipe as it grows.
namespace skitter::replay {

// The recorder holds a lock on the file it writes for as long as it writes it; it goes with the
// recorder, however that ends.
void holdAsBeingRecorded(int fd);
// Whether another open file holds that lock: the recording is still being made.
[[nodiscard]] bool beingRecorded(int fd);
[[nodiscard]] bool beingRecorded(const std::string& path);

// Follows a recording as lines arrive: a file another program is recording, woken by inotify
// only when it grows, or a pipe on the standard input ("-"). Every line is taken as the reader
// takes a whole file.
class Follower {
  public:
    // Nothing when `path` is to be read whole: neither being recorded nor the standard input,
    // or a standard input that is a file nobody records to.
    static std::unique_ptr<Follower> open(const std::string& path);
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;
    ~Follower();

    // What to wait on for more: readable when the file has grown or the pipe has bytes.
    [[nodiscard]] int wakeFd() const { return notify_ >= 0 ? notify_ : fd_; }
    // Takes every byte there is by now. Whether any new line came.
    bool readMore();
    // The end line came, the pipe ended, the recorder let go of the file or a line was wrong:
    // nothing more will come.
    [[nodiscard]] bool done() const { return done_; }
    [[nodiscard]] const std::optional<ReadError>& error() const { return error_; }
    // The recording as far as it has come: cut short until its end line.
    [[nodiscard]] Recording sofar() const;
    [[nodiscard]] const LineReader& reader() const { return reader_; }
    // How long ago the recorder last wrote to the file; nothing known of a pipe.
    [[nodiscard]] Time sinceLastWrite() const;

  private:
    Follower(int fd, int notify) : fd_(fd), notify_(notify) {}
    void drain();

    int fd_ = -1;
    int notify_ = -1;
    LineReader reader_;
    Unpacker unpacker_{reader_};
    bool done_ = false;
    std::optional<ReadError> error_;
};

} // namespace skitter::replay
