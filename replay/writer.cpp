// SPDX-License-Identifier: MIT
#include "replay/writer.h"

#include "replay/live.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// ".NAME.xxxxxx", as hiddenName() makes them.
bool looksHidden(std::string_view name) {
    if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') return false;
    return std::all_of(name.end() - 6, name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::string hiddenName(const std::string& folder, const std::string& base) {
    return folder + "." + base.substr(0, 200) + "." + randomSuffix();
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* orHere(const std::string& folder) {
    return folder.empty() ? "." : folder.c_str();
}

// A renamed or linked file's new name is on the disk only once its folder is.
void syncFolder(const std::string& folder) {
    const FileDescriptor fd(::open(orHere(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.open()) ::fsync(fd.get());
}

bool sameFile(const std::string& path, int fd) {
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Made afresh under a hidden name nobody else has, never through a link, and locked. A writer
// gone before it took the lock may have found it unlocked and removed it: then another name.
std::variant<FileDescriptor, int> makeHidden(const std::string& folder, const std::string& base,
                                             std::string& pending) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        pending = hiddenName(folder, base);
        FileDescriptor fd(
            ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.open()) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // (A file system without locks: nobody else can lock it either, so nobody removes it.)
        ::flock(fd.get(), LOCK_EX);
        if (sameFile(pending, fd.get())) return fd;
    }
    return EEXIST;
}

// Unnamed in the folder, and locked; nothing where the file system cannot, or where linkat()
// could not name it later (no /proc).
std::variant<FileDescriptor, int> makeUnnamed(const std::string& folder) {
    if (::access("/proc/self/fd", X_OK) != 0) return FileDescriptor();
    FileDescriptor fd(::open(orHere(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd.open()) {
        // EISDIR: a kernel that knows no O_TMPFILE takes it for O_DIRECTORY.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return FileDescriptor();
        return errno;
    }
    ::flock(fd.get(), LOCK_EX);
    return fd;
}

} // namespace

void removeLeftBehind(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(orHere(folder)), &::closedir);
    if (!dir) return;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!looksHidden(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        const FileDescriptor fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd.open() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me ||
            st.st_nlink != 1)
            continue;
        // A writer that is there holds the lock.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Another program's file of a name like ours is no recording.
        std::array<char, format_name.size()> head{};
        const ssize_t n = ::pread(fd.get(), head.data(), head.size(), 0);
        if (n < 0 || std::string_view(head.data(), static_cast<std::size_t>(n)) !=
                         format_name.substr(0, static_cast<std::size_t>(n)))
            continue;
        if (sameFile(path, fd.get())) ::unlink(path.c_str());
    }
}

std::variant<Writer, WriteError> Writer::create(const std::string& path, bool replace,
                                                std::string_view program_version, Naming naming) {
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
    removeLeftBehind(folder);
    auto made = naming == Naming::unnamed ? makeUnnamed(folder) : FileDescriptor();
    std::string pending;
    if (auto* fd = std::get_if<FileDescriptor>(&made); fd != nullptr && !fd->open())
        made = makeHidden(folder, base, pending);
    if (const int* error = std::get_if<int>(&made)) return WriteError{std::strerror(*error)};
    // A replay of the file while it grows follows it rather than taking it as cut short.
    holdAsBeingRecorded(std::get<FileDescriptor>(made).get());
    Writer w(std::get<FileDescriptor>(std::move(made)), path, pending, replace);
    w.write(headerLine(program_version));
    // The file goes with `w`.
    if (w.failure_) return *w.failure_;
    return w;
}

Writer::Writer(Writer&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)),
      pending_(std::exchange(other.pending_, std::string())), replace_(other.replace_),
      committed_(other.committed_), whole_(other.whole_), last_(other.last_), ended_(other.ended_),
      failure_(std::move(other.failure_)), on_failure_(std::move(other.on_failure_)) {}

Writer& Writer::operator=(Writer&& other) noexcept {
    if (this != &other) {
        if (!committed_ && !pending_.empty()) ::unlink(pending_.c_str());
        fd_ = std::move(other.fd_);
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
    // Removed while still locked, so that no other writer takes it for one left behind.
    if (!committed_ && !pending_.empty()) ::unlink(pending_.c_str());
}

const std::string& Writer::currentPath() const {
    return committed_ ? path_ : pending_;
}

int Writer::giveName() {
    const std::string proc = procPath(fd_.get());
    if (replace_) {
        // The recording takes the place of the old file, with its permissions (not setuid or
        // setgid); a name the old file shares through a hard link keeps the old file.
        struct stat old {};
        if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd_.get(), old.st_mode & 0777);
        // linkat() never replaces a name: a hidden one first, renamed over the old file.
        for (int attempt = 0; pending_.empty() && attempt < 100; ++attempt) {
            const std::string name =
                hiddenName(folderOf(path_), path_.substr(folderOf(path_).size()));
            if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                pending_ = name;
            else if (errno != EEXIST)
                return errno;
        }
        if (pending_.empty()) return EEXIST;
        return ::rename(pending_.c_str(), path_.c_str()) == 0 ? 0 : errno;
    }
    // The name was free when the game began; it takes the name only if it still is.
    if (pending_.empty())
        return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    if (::renameat2(AT_FDCWD, pending_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot: a hard link is made only where no name is.
    if (::link(pending_.c_str(), path_.c_str()) != 0) return errno;
    ::unlink(pending_.c_str());
    return 0;
}

std::optional<WriteError> Writer::commit() {
    if (committed_ || failure_) return failure_;
    const int error = ::fsync(fd_.get()) == 0 ? giveName() : errno;
    if (error != 0) {
        if (!pending_.empty()) ::unlink(pending_.c_str());
        pending_.clear();
        fd_.reset();
        failure_ = WriteError{error == EEXIST ? "another program made it meanwhile (--force "
                                                "replaces it)"
                                              : std::strerror(error)};
        return failure_;
    }
    committed_ = true;
    pending_.clear();
    syncFolder(folderOf(path_));
    // An unnamed file's descriptor goes on naming it "#inode (deleted)" once it has its name:
    // one opened by the name tells where it is should it be moved.
    FileDescriptor named(::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (named.open() && sameFile(path_, named.get()) &&
        ::lseek(named.get(), static_cast<off_t>(whole_), SEEK_SET) >= 0) {
        // The unnamed file's descriptor lets go of its locks as it closes; the named one takes
        // them over.
        fd_ = std::move(named);
        ::flock(fd_.get(), LOCK_EX | LOCK_NB);
        holdAsBeingRecorded(fd_.get());
    }
    return std::nullopt;
}

Whereabouts Writer::settle() {
    struct stat mine {};
    if (!committed_ || !fd_.open() || ::fstat(fd_.get(), &mine) != 0)
        return {Whereabouts::Kind::kept, path_, {}};
    struct stat named {};
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == mine.st_dev &&
        named.st_ino == mine.st_ino)
        return {Whereabouts::Kind::kept, path_, {}};
    if (mine.st_nlink > 0) {
        // Renamed, or its folder was: where it is now, as the kernel knows it.
        std::array<char, 4096> now{};
        const ssize_t n = ::readlink(procPath(fd_.get()).c_str(), now.data(), now.size());
        const bool known = n > 0 && static_cast<std::size_t>(n) < now.size();
        return {Whereabouts::Kind::moved,
                known ? std::string(now.data(), static_cast<std::size_t>(n)) : std::string(),
                {}};
    }
    if (::lstat(path_.c_str(), &named) != 0) return {Whereabouts::Kind::deleted, path_, {}};
    return keepBeside(mine.st_mode & 0777);
}

Whereabouts Writer::keepBeside(mode_t mode) {
    // A file that lost its last name cannot be linked again: it is copied.
    const std::string folder = folderOf(path_);
    const std::string base = path_.substr(folder.size());
    const std::size_t dot = base.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0;
    const std::string stem = folder + (has_ext ? base.substr(0, dot) : base) + "-";
    const std::string ext = has_ext ? base.substr(dot) : std::string();
    for (int n = 2; n < 1000; ++n) {
        std::string name = stem;
        name += std::to_string(n);
        name += ext;
        const FileDescriptor out(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!out.open() && errno == EEXIST) continue;
        if (!out.open()) return {Whereabouts::Kind::lost, {}, std::strerror(errno)};
        std::array<char, 1 << 16> chunk{};
        off_t at = 0;
        int error = 0;
        while (error == 0) {
            const ssize_t got = ::pread(fd_.get(), chunk.data(), chunk.size(), at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got < 0 ? errno : 0;
                break;
            }
            for (ssize_t done = 0; done < got && error == 0;) {
                const ssize_t put =
                    ::write(out.get(), chunk.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0)
                    error = put < 0 ? errno : ENOSPC;
                else
                    done += put;
            }
            at += got;
        }
        if (error == 0 && ::fsync(out.get()) != 0) error = errno;
        if (error != 0) {
            ::unlink(name.c_str());
            return {Whereabouts::Kind::lost, {}, std::strerror(error)};
        }
        syncFolder(folder);
        return {Whereabouts::Kind::beside, name, {}};
    }
    return {Whereabouts::Kind::lost, {}, "no free name beside it"};
}

void Writer::write(const std::string& line) {
    if (failure_ || !fd_.open()) return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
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
    if (fd_.open() && ::ftruncate(fd_.get(), static_cast<off_t>(whole_)) == 0) ::fsync(fd_.get());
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
    if (!failure_ && fd_.open() && ::fsync(fd_.get()) != 0) fail(errno);
}

} // namespace skitter::replay
