// SPDX-License-Identifier: MIT
#include "replay/live.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter::replay {

namespace {

// The whole file, as an open file description's own lock: it conflicts with another open of
// the same file even within one process.
struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

void holdAsBeingRecorded(int fd) {
    // Without the lock (a file system that has none) a replay takes the file as cut short.
    struct flock lock = wholeFile(F_WRLCK);
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool beingRecorded(int fd) {
    struct flock lock = wholeFile(F_RDLCK);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool beingRecorded(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool locked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && beingRecorded(fd);
    ::close(fd);
    return locked;
}

std::unique_ptr<Follower> Follower::open(const std::string& path) {
    if (path == "-") {
        struct stat st {};
        if (::fstat(STDIN_FILENO, &st) != 0) return nullptr;
        if (S_ISREG(st.st_mode) && !beingRecorded(STDIN_FILENO)) return nullptr;
        const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int notify = -1;
        if (S_ISREG(st.st_mode)) {
            notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (notify >= 0) ::inotify_add_watch(notify, self.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
        }
        return std::unique_ptr<Follower>(new Follower(fd, notify));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !beingRecorded(fd)) {
        ::close(fd);
        return nullptr;
    }
    // Woken when the recorder writes or lets go of the file, never otherwise.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify < 0 || ::inotify_add_watch(notify, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        if (notify >= 0) ::close(notify);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Follower>(new Follower(fd, notify));
}

Follower::~Follower() {
    if (notify_ >= 0) ::close(notify_);
    if (fd_ >= 0) ::close(fd_);
}

void Follower::drain() {
    std::array<char, 1 << 16> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n < 0) {
            error_ = ReadError{0, "cannot read it: " + std::string(std::strerror(errno))};
            done_ = true;
            return;
        }
        if (n == 0) {
            // A pipe ends; a file has nothing more for now.
            if (notify_ < 0) done_ = true;
            return;
        }
        if (auto refused =
                unpacker_.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
            error_ = refused;
            done_ = true;
            return;
        }
    }
}

bool Follower::readMore() {
    if (done_) return false;
    if (notify_ >= 0) {
        // The events say only that the file changed: it is read to its end anyway.
        std::array<char, 4096> events{};
        while (::read(notify_, events.data(), events.size()) > 0) {
        }
    }
    const std::size_t before = reader_.sofar().events.size();
    const bool ended_before = reader_.ended();
    drain();
    // The recorder gone without its end line (killed): what it wrote last, and no more.
    if (!done_ && !reader_.ended() && notify_ >= 0 && !beingRecorded(fd_)) {
        drain();
        done_ = true;
    }
    if (reader_.ended()) done_ = true;
    return reader_.sofar().events.size() != before || reader_.ended() != ended_before;
}

Time Follower::sinceLastWrite() const {
    struct stat st {};
    if (notify_ < 0 || ::fstat(fd_, &st) != 0) return {};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const Time since = std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
                       std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
    return std::max(since, Time::zero());
}

Recording Follower::sofar() const {
    Recording r = reader_.sofar();
    r.end = reader_.lastTime();
    r.cut_short = !reader_.ended();
    return r;
}

} // namespace skitter::replay
