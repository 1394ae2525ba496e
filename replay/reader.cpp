// SPDX-License-Identifier: MIT
#include "replay/reader.h"

#include "replay/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace skitter::replay {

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
            member_in_ = 0;
            member_out_ = 0;
        }
        const uInt in_before = z.avail_in;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        const std::size_t made = out.size() - z.avail_out;
        member_in_ += in_before - z.avail_in;
        member_out_ += made;
        // The line reader refuses what goes on past its limit, so no more than that is ever
        // unpacked, however far the packed data would go.
        if (made > 0) {
            if (auto error = reader_.feed(std::string_view(out.data(), made))) return error;
        }
        if (rc == Z_STREAM_END) {
            member_ended_ = true;
            ++members_;
            continue;
        }
        if (rc == Z_DATA_ERROR && members_ > 0 && member_out_ == 0) return trailing();
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return ReadError{0, std::string("cannot unpack it: the gzip data is damaged (") +
                                    (z.msg != nullptr ? z.msg : "zlib error") + ")"};
        }
        if (rc == Z_BUF_ERROR && made == 0) break;
    }
    return std::nullopt;
}

ReadError Unpacker::trailing() const {
    return {reader_.nextLine(), "the file goes on after its last gzip member with bytes that are "
                                "no gzip data"};
}

std::optional<ReadError> Unpacker::finish() {
    if (!decided_ && !held_.empty()) return reader_.feed(held_);
    // Begun after a member and giving nothing, not even a whole header: no member at all.
    if (gzip_ && !member_ended_ && members_ > 0 && member_in_ > 0 && member_out_ == 0)
        return trailing();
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
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.open()) return ReadError{0, "cannot open it: " + std::string(std::strerror(errno))};
    const int fd = file.get();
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
    if (refused) return *refused;
    if (error != 0) return ReadError{0, "cannot read it: " + std::string(std::strerror(error))};
    if (auto late = unpacker.finish()) return *late;
    return reader.finish();
}

} // namespace skitter::replay
