// SPDX-License-Identifier: MIT
#include "game/replay_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

Unpacker::Unpacker(LineReader& reader) : reader_(reader) {}

Unpacker::~Unpacker() {
    if (stream_ != nullptr) {
        inflateEnd(stream_.get());
    }
}

std::optional<ReadError> Unpacker::feed(std::string_view bytes) {
    if (!decided_) {
        // Known by its first two bytes, whatever the file is called.
        head_.append(bytes.substr(0, 2 - std::min<std::size_t>(head_.size(), 2)));
        if (head_.size() < 2 && bytes.size() < 2) {
            held_.append(bytes);
            return std::nullopt;
        }
        decided_ = true;
        gzip_ = static_cast<unsigned char>(head_[0]) == 0x1f &&
                static_cast<unsigned char>(head_[1]) == 0x8b;
        std::string first = std::move(held_);
        first.append(bytes);
        held_.clear();
        if (gzip_) {
            stream_ = std::make_unique<z_stream>();
            // 16 + 15: a gzip wrapper around the largest window.
            if (inflateInit2(stream_.get(), 16 + 15) != Z_OK) {
                stream_.reset();
                return ReadError{0, "cannot unpack it: zlib does not start"};
            }
        }
        return gzip_ ? inflate(first) : reader_.feed(first);
    }
    return gzip_ ? inflate(bytes) : reader_.feed(bytes);
}

std::optional<ReadError> Unpacker::inflate(std::string_view bytes) {
    std::array<char, 1 << 16> out{};
    z_stream& z = *stream_;
    // zlib takes the input as non-const, and never writes to it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    // A full output buffer may leave more output pending in zlib although the input is used up.
    while (z.avail_in > 0 || (z.avail_out == 0 && !member_ended_)) {
        if (member_ended_) {
            // Another member follows (gzip files may be joined), or trailing bytes that are none.
            if (inflateReset(&z) != Z_OK) return ReadError{0, "cannot unpack it"};
            member_ended_ = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        const std::size_t made = out.size() - z.avail_out;
        // The line reader refuses what goes on past its limit, so no more than that is ever
        // unpacked, however far the packed data would go.
        if (made > 0) {
            if (auto error = reader_.feed(std::string_view(out.data(), made))) return error;
        }
        if (rc == Z_STREAM_END) {
            member_ended_ = true;
            continue;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return ReadError{0, std::string("cannot unpack it: the gzip data is damaged (") +
                                    (z.msg != nullptr ? z.msg : "zlib error") + ")"};
        }
        if (rc == Z_BUF_ERROR && made == 0) break;
    }
    return std::nullopt;
}

std::optional<ReadError> Unpacker::finish() {
    if (!decided_ && !held_.empty()) return reader_.feed(held_);
    // A packed file that stops early is read as far as it goes: the line reader then sees a
    // recording cut short.
    return std::nullopt;
}

std::variant<Recording, ReadError> readBytes(std::string_view bytes) {
    LineReader reader;
    Unpacker unpacker(reader);
    if (auto error = unpacker.feed(bytes)) return *error;
    if (auto error = unpacker.finish()) return *error;
    return reader.finish();
}

std::variant<Recording, ReadError> readFile(const std::string& path) {
    // Opening a named pipe waits for a writer, for good when there is none: the open does not
    // wait, and a pipe nobody writes reads as empty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadError{0, "cannot open it: " + std::string(std::strerror(errno))};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Parsed as it is read: what is no recording is refused at its first wrong line, and the
    // reader stops at its limit, so no more is ever read or kept than a recording holds.
    LineReader reader;
    Unpacker unpacker(reader);
    std::array<char, 1 << 16> chunk{};
    int error = 0;
    std::optional<ReadError> refused;
    while (!refused) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        refused = unpacker.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    if (refused) return *refused;
    if (error != 0) return ReadError{0, "cannot read it: " + std::string(std::strerror(error))};
    if (auto late = unpacker.finish()) return *late;
    return reader.finish();
}

// --- Writer ---

namespace {

const std::string through_a_link =
    "it is a symbolic link, and a recording is never written through one";

// Six letters and digits, for a file name of its own.
std::string randomSuffix() {
    static std::random_device random;
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string out;
    for (int k = 0; k < 6; ++k)
        out += letters[pick(random)];
    return out;
}

// A renamed file's new name is on the disk only once its folder is.
void syncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::variant<Writer, WriteError> Writer::create(const std::string& path, bool replace,
                                                std::string_view program_version) {
    // Say what --force would do with what is there: it replaces only a plain file.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        if (S_ISLNK(there.st_mode)) return WriteError{through_a_link};
        if (!S_ISREG(there.st_mode)) return WriteError{"it exists and is not a regular file"};
        if (!replace) return WriteError{"it exists already (--force replaces it)"};
    } else if (errno != ENOENT) {
        return WriteError{std::strerror(errno)};
    }
    const std::string folder = folderOf(path);
    const std::string base = path.substr(folder.size());
    if (base.empty()) return WriteError{"it names a folder, not a file"};
    // Beside it, hidden, under a name nobody else has: created afresh, never through a link.
    int fd = -1;
    std::string pending;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        pending = folder + "." + base.substr(0, 200) + "." + randomSuffix();
        fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return WriteError{std::strerror(errno)};
    }
    if (fd < 0) return WriteError{std::strerror(EEXIST)};
    Writer w(fd, path, pending, replace);
    w.write(headerLine(program_version));
    // The file goes with `w`.
    if (w.failure_) return *w.failure_;
    return w;
}

Writer::Writer(Writer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
      pending_(std::exchange(other.pending_, std::string())), replace_(other.replace_),
      committed_(other.committed_), whole_(other.whole_), last_(other.last_), ended_(other.ended_),
      failure_(std::move(other.failure_)), on_failure_(std::move(other.on_failure_)) {}

Writer& Writer::operator=(Writer&& other) noexcept {
    if (this != &other) {
        closeFile();
        if (!committed_ && !pending_.empty()) ::unlink(pending_.c_str());
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        pending_ = std::exchange(other.pending_, std::string());
        replace_ = other.replace_;
        committed_ = other.committed_;
        whole_ = other.whole_;
        last_ = other.last_;
        ended_ = other.ended_;
        failure_ = std::move(other.failure_);
        on_failure_ = std::move(other.on_failure_);
    }
    return *this;
}

Writer::~Writer() {
    closeFile();
    if (!committed_ && !pending_.empty()) ::unlink(pending_.c_str());
}

void Writer::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

const std::string& Writer::currentPath() const {
    return committed_ ? path_ : pending_;
}

std::optional<WriteError> Writer::commit() {
    if (committed_ || failure_) return failure_;
    int result = ::fsync(fd_);
    if (result == 0 && replace_) {
        // The recording takes the place of the old file, with its permissions; a name the old
        // file shares through a hard link keeps the old file.
        struct stat old {};
        if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd_, old.st_mode & 07777);
        result = ::rename(pending_.c_str(), path_.c_str());
    } else if (result == 0) {
        // The name was free when the game began; it takes the name only if it still is.
        result = ::renameat2(AT_FDCWD, pending_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot: a hard link is made only where no name is.
            result = ::link(pending_.c_str(), path_.c_str());
            if (result == 0) ::unlink(pending_.c_str());
        }
    }
    if (result != 0) {
        const int error = errno;
        ::unlink(pending_.c_str());
        closeFile();
        failure_ = WriteError{error == EEXIST ? "another program made it meanwhile (--force "
                                                "replaces it)"
                                              : std::strerror(error)};
        return failure_;
    }
    committed_ = true;
    syncFolder(folderOf(path_));
    return std::nullopt;
}

void Writer::write(const std::string& line) {
    if (failure_ || fd_ < 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    whole_ += line.size();
}

void Writer::fail(int error) {
    // A line cut short would make the whole file unreadable: what was written of it goes.
    if (fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(whole_)) == 0) ::fsync(fd_);
    failure_ = WriteError{std::strerror(error)};
    if (on_failure_) on_failure_(*failure_);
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
    if (!failure_ && fd_ >= 0 && ::fsync(fd_) != 0) fail(errno);
}

} // namespace skitter::replay
