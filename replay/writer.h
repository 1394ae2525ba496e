// SPDX-License-Identifier: MIT
#pragma once

#include "game/game_clock.h"
#include "replay/file_descriptor.h"
#include "replay/format.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

namespace skitter::replay {

// Why a recording cannot be made or written on: the reason, as strerror() gives it or in words.
struct WriteError {
    std::string message;
};

// Where a recording is once its game is over, told by the file's identity (device and inode),
// not by its name.
struct Whereabouts {
    enum class Kind {
        kept,    // under its name
        moved,   // its name no longer holds it, another does (`path`, when known)
        deleted, // it has no name left: nothing is kept
        beside,  // another file took its name; it is kept under a free name beside it (`path`)
        lost,    // another file took its name, and it could not be kept beside it (`reason`)
    };
    Kind kind = Kind::kept;
    std::string path;
    std::string reason;
};

// Writes a recording as the game goes: each line reaches the file with one write() as it is
// made, so a crash or a kill loses at most the event in flight, and a file is always whole
// lines. The recording has no name until the game has started (commit()): it is made unnamed
// (O_TMPFILE) where the file system can, else under a hidden name of its own beside it, so that
// a start that fails or a kill leaves nothing behind, and a file that --force replaces is not
// touched before then. The file is locked (flock) while it is written: a hidden one left by a
// program that is gone has no lock, and the next recording in the folder removes it.
class Writer {
  public:
    enum class Naming {
        unnamed, // O_TMPFILE where the file system has it, else hidden
        hidden,  // a hidden name, as on a file system without O_TMPFILE
    };

    // Checks that `path` may be recorded to (an existing file only with `replace`, and only a
    // regular file: a symbolic link, a pipe or a device is refused), creates the new file
    // beside it and writes the header. A file it could not write is removed again.
    static std::variant<Writer, WriteError> create(const std::string& path, bool replace,
                                                   std::string_view program_version,
                                                   Naming naming = Naming::unnamed);

    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&& other) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Closes the file; one that never took its name is removed.
    ~Writer();

    // Where the recording is until it takes its name (empty while it has none); then the name.
    [[nodiscard]] const std::string& currentPath() const;
    // The recording takes its name: on the disk first (fsync), then renamed over the file it
    // replaces, or, without `replace`, given the name only if nothing has taken it meanwhile.
    // On failure the new file is removed and nothing more is written.
    std::optional<WriteError> commit();
    [[nodiscard]] bool committed() const { return committed_; }

    void input(const Input& event);
    // A sync point: the hash of the whole state just after the second tick at `at`.
    void sync(Time at, std::uint64_t state_hash) {
        input({.at = at, .kind = InputKind::sync, .hash = state_hash});
    }
    // A stall at `at`: the clock put the second and motion ticks off by `put_off`
    // (GameClock::stallIf()).
    void stall(Time at, Time put_off);
    // The closing line, then the file is put on the disk (fsync); nothing is written after it.
    void end(Time at, const Summary& summary);
    [[nodiscard]] bool ended() const { return ended_; }
    // False once a write failed (a full disk, a file size limit): the file has been cut back to
    // its last whole line and nothing more is written.
    [[nodiscard]] bool healthy() const { return !failure_; }
    [[nodiscard]] const std::optional<WriteError>& failure() const { return failure_; }
    // Called once, when a write fails, with the reason.
    void onFailure(std::function<void(const WriteError&)> call) { on_failure_ = std::move(call); }

    // Once the game is over: where the committed recording is now. One whose name another file
    // took, and which no other name holds, is copied to a free name beside it ("run-2.rec").
    [[nodiscard]] Whereabouts settle();

  private:
    Writer(FileDescriptor fd, std::string path, std::string pending, bool replace)
        : fd_(std::move(fd)), path_(std::move(path)), pending_(std::move(pending)),
          replace_(replace) {}
    void write(const std::string& line);
    void fail(int error);
    int giveName();
    Whereabouts keepBeside(mode_t mode);

    FileDescriptor fd_;
    std::string path_;    // the recording's name
    std::string pending_; // its hidden name until commit(); empty when it has none
    bool replace_ = false;
    bool committed_ = false;
    std::size_t whole_ = 0; // bytes of whole lines in the file
    Time last_{};
    bool ended_ = false;
    std::optional<WriteError> failure_;
    std::function<void(const WriteError&)> on_failure_;
};

// The hidden names of recordings in `folder` ("" for the working one) whose writer is gone: no
// lock held on them, and nothing in them but a recording's start. Each is removed.
void removeLeftBehind(const std::string& folder);

} // namespace skitter::replay
