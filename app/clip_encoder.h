// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace skitter {

// The moving kinds of clip; a still is a PNG, which Qt writes.
enum class ClipFormat : std::uint8_t { webm, mp4, gif, webp };

// A failure of the encoding library, said in a line.
class ClipError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ClipModule;
class ClipCodec;

// Encodes frames into a clip file through FFmpeg's libraries, on threads of its own: add()
// hands a frame over and returns while earlier ones are still being encoded, waiting only
// while a few are queued. The encoding is in a module loaded at the first clip (the program's
// own when it was linked in, else skitterblaster-clips.so beside the program or in its library
// folder); none of the library's types leave clip_codec.cpp.
class ClipEncoder {
  public:
    // Opens `path` for frames of `width` x `height` pixels (even for WebM and MP4), `fps` a second.
    // Throws ClipError, also when the module cannot be loaded.
    ClipEncoder(ClipFormat format, const std::string& path, int width, int height, int fps);
    ClipEncoder(const ClipEncoder&) = delete;
    ClipEncoder& operator=(const ClipEncoder&) = delete;
    // Without finish(): stops the threads and closes the file half made (the caller removes it).
    ~ClipEncoder();

    // The next frame, an RGB32 image of the clip's size. False once the encoding has failed:
    // finish() then says why.
    bool add(QImage frame);
    // A frame already encoded, to paint the next one into without a new allocation; a null
    // image when none is free.
    [[nodiscard]] QImage spare();
    // Encodes what is queued and writes the file's end. Empty when the file is whole, else why
    // it is not.
    std::string finish();

  private:
    const ClipModule* module_;
    ClipCodec* codec_ = nullptr;
};

} // namespace skitter
