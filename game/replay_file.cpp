// SPDX-License-Identifier: MIT
#include "game/replay_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter::replay {

namespace {

// How far advancing `clock` to `now` would put off the second and motion ticks; nothing when
// it runs them all.
std::optional<Time> stallAt(const GameClock& clock, Time now) {
    const auto next = clock.nextViewTick();
    if (!next || now - *next <= GameClock::max_backlog) return std::nullopt;
    return now - *next;
}

} // namespace

std::variant<Recording, ReadError> readFile(const std::string& path) {
    // Opening a named pipe waits for a writer, for good when there is none: the open does not
    // wait, and a pipe nobody writes reads as empty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadError{0, "cannot open it: " + std::string(std::strerror(errno))};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte past the limit is enough to see that the file goes on past it.
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        text.reserve(std::min(static_cast<std::size_t>(st.st_size), max_file_bytes + 1));
    std::array<char, 1 << 16> chunk{};
    int error = 0;
    while (text.size() <= max_file_bytes) {
        const std::size_t want = std::min(chunk.size(), max_file_bytes + 1 - text.size());
        const ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != 0) return ReadError{0, "cannot read it: " + std::string(std::strerror(error))};
    return parse(text);
}

// --- Writer ---

std::optional<Writer> Writer::create(const std::string& path, bool replace,
                                     std::string_view program_version, std::string& error) {
    // Created afresh, never through a symbolic link, so that nothing else is written over.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Say what --force would do with what is there: it replaces only a plain file.
        struct stat there {};
        const bool seen = ::lstat(path.c_str(), &there) == 0;
        if (seen && S_ISLNK(there.st_mode)) {
            error = "it is a symbolic link, and a recording is never written through one";
            return std::nullopt;
        }
        if (seen && !S_ISREG(there.st_mode)) {
            error = "it exists and is not a regular file";
            return std::nullopt;
        }
        if (!replace) {
            error = "it exists already (--force replaces it)";
            return std::nullopt;
        }
        // Opened without following a link and without blocking on a pipe, then checked again to
        // be a plain file before anything in it is cut: it may have changed since.
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            error = "it exists and is not a regular file";
            return std::nullopt;
        }
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (fd >= 0) ::fcntl(fd, F_SETFL, 0);
    }
    if (fd < 0) {
        error = errno == ELOOP
                    ? "it is a symbolic link, and a recording is never written through one"
                    : std::strerror(errno);
        return std::nullopt;
    }
    Writer w(fd);
    w.write(headerLine(program_version));
    if (!w.healthy_) {
        error = "cannot write to it";
        return std::nullopt;
    }
    return w;
}

Writer::Writer(Writer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_(other.last_), ended_(other.ended_),
      healthy_(other.healthy_) {}

Writer& Writer::operator=(Writer&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        last_ = other.last_;
        ended_ = other.ended_;
        healthy_ = other.healthy_;
    }
    return *this;
}

Writer::~Writer() {
    if (fd_ >= 0) ::close(fd_);
}

void Writer::write(const std::string& line) {
    std::size_t done = 0;
    while (healthy_ && done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            healthy_ = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void Writer::input(const Event& event) {
    if (ended_) return;
    Event e = event;
    // The file's times never go back, whatever the time source did.
    e.at = std::max(e.at, last_);
    last_ = e.at;
    write(eventLine(e));
}

void Writer::noteStall(const GameClock& clock, Time origin, Time now) {
    const auto off = stallAt(clock, now);
    if (!off || ended_) return;
    Event e;
    e.kind = Kind::stall;
    e.at = now - origin;
    e.put_off = *off;
    // A stall found after a time that went back cannot be put down faithfully; the check will
    // then tell.
    if (e.at < last_ || e.at - e.put_off <= last_) return;
    last_ = e.at;
    write(eventLine(e));
}

void Writer::end(Time at, const Summary& summary) {
    if (ended_) return;
    ended_ = true;
    write(endLine(std::max(at, last_), summary));
}

} // namespace skitter::replay
