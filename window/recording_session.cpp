// SPDX-License-Identifier: MIT
#include "window/recording_session.h"

#include "window/argument_text.h"
#include "window/game_window.h"
#include "window/quit_on_signal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <utility>
#include <variant>

namespace skitter {

namespace {

// The one recording of the program, for the ways out that run no destructor.
RecordingSession* open_session = nullptr;

} // namespace

RecordingSession::~RecordingSession() {
    if (open_session == this) open_session = nullptr;
    removeIfEndedEarly({});
}

std::optional<int> RecordingSession::open(const std::string& path, bool replace,
                                          const std::string& program_version) {
    path_ = path;
    // A file size limit (ulimit -f) would end the program with SIGXFSZ and a core file: as a
    // failed write it is said and the recording kept up to its last whole line.
    std::signal(SIGXFSZ, SIG_IGN);
    // The ending signals wait while the new file has no name for their handler to remove it by.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, signal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    auto made = replay::Writer::create(path, replace, program_version);
    if (auto* writer = std::get_if<replay::Writer>(&made))
        removeIfEndedEarly(writer->currentPath());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (const auto* error = std::get_if<replay::WriteError>(&made)) {
        std::fprintf(stderr, "skitterblaster: cannot record to %s: %s\n", printable(path).c_str(),
                     error->message.c_str());
        return status_unwritable;
    }
    // A signal before the window opens ends the program at once: nothing is recorded yet.
    writer_.emplace(std::get<replay::Writer>(std::move(made)));
    if (open_session == nullptr) {
        open_session = this;
        // Qt's X11 platform ends the program with exit() when the X server goes.
        std::atexit(closeBeforeExit);
    }
    return std::nullopt;
}

void RecordingSession::attach(GameWindow& window) {
    if (!writer_) return;
    window_ = &window;
    window.recordTo(&*writer_);
    window.setWindowTitle(QStringLiteral("Skitterblaster \u2013 Recording"));
    writer_->onFailure([this](const replay::WriteError& error) { sayFailed(error.message); });
}

void RecordingSession::windowOpen() {
    if (!writer_ || writer_->committed()) return;
    // A signal ending the program on another thread right now removes the new file.
    if (!signalsQuitTheLoop()) return;
    removeIfEndedEarly({});
    if (const auto error = writer_->commit()) sayFailed(error->message);
}

void RecordingSession::sayFailed(const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr,
                 "skitterblaster: %s: cannot write the recording: %s; it ends at its last whole "
                 "line, and the game goes on unrecorded\n",
                 printable(path_).c_str(), reason.c_str());
    if (window_ != nullptr) {
        window_->setWindowTitle(QStringLiteral("Skitterblaster \u2013 not recording: ") +
                                QString::fromStdString(reason));
        window_->recordTo(nullptr);
    }
}

int RecordingSession::finish() {
    if (!writer_) return 0;
    if (window_ != nullptr) {
        if (!writer_->committed()) windowOpen();
        window_->endRecording();
        window_->recordTo(nullptr);
        if (!failed_ && writer_->healthy() && writer_->committed()) sayWhatItHolds(*window_);
        window_ = nullptr;
    }
    return failed_ || !writer_->healthy() ? status_write_failed : 0;
}

void RecordingSession::sayWhatItHolds(const GameWindow& window) const {
    const int games = window.gamesStarted();
    std::fprintf(stderr,
                 "skitterblaster: recorded to %s: %d game%s in %s of game time, high score %d "
                 "(watch it with --replay)\n",
                 printable(path_).c_str(), games, games == 1 ? "" : "s",
                 replay::clockText(window.gameTime()).c_str(), window.game().highscore);
}

void RecordingSession::closeBeforeExit() {
    RecordingSession* session = open_session;
    if (session == nullptr || !session->writer_) return;
    if (!session->writer_->committed()) {
        // Never took its name: goes with the writer.
        session->writer_.reset();
        return;
    }
    // A failure on the way is said on the standard error only: the window is not touched.
    if (GameWindow* window = std::exchange(session->window_, nullptr)) {
        window->endRecordingAsItStands();
        window->recordTo(nullptr);
    }
}

} // namespace skitter
