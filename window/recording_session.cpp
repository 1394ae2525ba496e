// SPDX-License-Identifier: MIT
#include "window/recording_session.h"

#include "window/game_window.h"

#include <cstdio>

namespace skitter {

namespace {

constexpr int status_unwritable = 2;

} // namespace

std::optional<int> RecordingSession::open(const std::string& path, bool replace,
                                          const std::string& program_version) {
    path_ = path;
    std::string error;
    writer_ = replay::Writer::create(path, replace, program_version, error);
    if (!writer_) {
        std::fprintf(stderr, "skitterblaster: cannot record to %s: %s\n", path.c_str(),
                     error.c_str());
        return status_unwritable;
    }
    return std::nullopt;
}

void RecordingSession::attach(GameWindow& window) {
    if (writer_) window.recordTo(&*writer_);
}

void RecordingSession::finish(GameWindow& window) {
    if (!writer_) return;
    window.endRecording();
    window.recordTo(nullptr);
    if (!writer_->healthy()) {
        std::fprintf(stderr, "skitterblaster: %s: a write failed; the recording is cut short\n",
                     path_.c_str());
    }
}

} // namespace skitter
