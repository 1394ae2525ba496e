// SPDX-License-Identifier: MIT
#include "replay/writer.h"

#include "replay/live.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter::replay {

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
    // A replay of the file while it grows follows it rather than taking it as cut short.
    holdAsBeingRecorded(fd);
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

void Writer::input(const Input& event) {
    if (ended_) return;
    Input e = event;
    // The file's times never go back, whatever the time source did.
    e.at = std::max(e.at, last_);
    last_ = e.at;
    write(eventLine(e));
}

void Writer::stall(Time at, Time put_off) {
    if (ended_) return;
    Input e;
    e.kind = InputKind::stall;
    e.at = at;
    e.put_off = put_off;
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
