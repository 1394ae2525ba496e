// SPDX-License-Identifier: MIT
#include "app/recording_session.h"

#include "app/argument_text.h"
#include "app/quit_on_signal.h"
#include "paint/fatal.h"
#include "replay/ending_signals.h"
#include "replay/state_hash.h"
#include "window/game_window.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <variant>

namespace skitter {

namespace {

// The one recording of the program, for the ways out that run no destructor.
RecordingSession* open_session = nullptr;

} // namespace

RecordingSession::~RecordingSession() {
    if (open_session == this) open_session = nullptr;
    if (window_ != nullptr) window_->reportTo(nullptr);
    removeOnEarlyEnd({});
}

std::optional<int> RecordingSession::open(const std::string& path, bool replace,
                                          const std::string& program_version) {
    path_ = path;
    // A file size limit (ulimit -f) would end the program with SIGXFSZ and a core file: as a
    // failed write it is said and the recording kept up to its last whole line.
    std::signal(SIGXFSZ, SIG_IGN);
    // The ending signals wait while the new file has no name for their handler to remove it by.
    auto made = [&] {
        const replay::EndingSignalsHeld held;
        auto writer = replay::Writer::create(path, replace, program_version);
        if (auto* w = std::get_if<replay::Writer>(&writer)) removeOnEarlyEnd(w->currentPath());
        return writer;
    }();
    if (const auto* error = std::get_if<replay::WriteError>(&made)) {
        std::fprintf(stderr, "skitterblaster: cannot record to %s: %s\n", printable(path).c_str(),
                     error->message.c_str());
        return status_unwritable;
    }
    // A signal before the window opens ends the program at once: nothing is recorded yet.
    writer_.emplace(std::get<replay::Writer>(std::move(made)));
    writer_->onFailure([this](const replay::WriteError& error) { sayFailed(error.message); });
    if (open_session == nullptr) {
        open_session = this;
        // Qt's X11 platform ends the program with exit() when the X server goes.
        std::atexit([] { closeBeforeExit(); });
        atFatal(&closeBeforeExit);
    }
    return std::nullopt;
}

void RecordingSession::attach(GameWindow& window) {
    if (!writer_) return;
    window_ = &window;
    if (awaiting_) return;
    window.reportTo(this);
    window.setWindowTitle(QStringLiteral("Skitterblaster \u2013 Recording"));
}

void RecordingSession::takeOver(const std::vector<Input>& lines) {
    if (!writer_ || !awaiting_) return;
    awaiting_ = false;
    for (const Input& line : lines) {
        if (line.kind == InputKind::start) ++games_;
        writer_->input(line);
    }
    nameOnceOpen();
    if (window_ != nullptr) attach(*window_);
}

void RecordingSession::nameOnceOpen() {
    if (!writer_ || writer_->committed() || awaiting_) return;
    // A signal ending the program on another thread right now removes the new file.
    if (!signalsQuitTheLoop()) return;
    removeOnEarlyEnd({});
    if (const auto error = writer_->commit()) sayFailed(error->message);
}

void RecordingSession::delivered(const Input& input) {
    if (input.kind == InputKind::start) ++games_;
    writer_->input(input);
}

void RecordingSession::secondTick(Time at, const Frmskitter& game) {
    // A sync point: a replay that has gone another way shows it at its first second.
    if (writer_->healthy()) writer_->sync(at, replay::stateHash(game));
}

void RecordingSession::stalled(Time at, Time put_off) {
    writer_->stall(at, put_off);
}

void RecordingSession::windowGoing(Time at, const Frmskitter& game) {
    writer_->end(at, replay::summarize(game));
    window_ = nullptr;
}

void RecordingSession::sayFailed(const std::string& reason) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr,
                 "skitterblaster: %s: cannot write the recording: %s; it ends at its last whole "
                 "line, and the game goes on unrecorded\n",
                 printable(path_).c_str(), reason.c_str());
    // The writer writes nothing more; the window goes on reporting to a recording that no longer
    // writes, and only its title changes.
    if (window_ != nullptr) {
        window_->setWindowTitle(QStringLiteral("Skitterblaster \u2013 not recording: ") +
                                QString::fromStdString(reason));
    }
}

int RecordingSession::finish() {
    if (!writer_) return 0;
    if (awaiting_) {
        // The replay was never taken over: the new file goes with its writer, and the window
        // (which may go first) heard nothing of it.
        writer_.reset();
        window_ = nullptr;
        std::fprintf(stderr,
                     "skitterblaster: nothing recorded to %s: the replay was not taken "
                     "over (T)\n",
                     printable(path_).c_str());
        return 0;
    }
    if (window_ != nullptr) {
        if (!writer_->committed()) nameOnceOpen();
        window_->runDueTicks();
        window_->reportTo(nullptr);
        writer_->end(window_->gameTime(), replay::summarize(window_->game()));
        if (!failed_ && writer_->healthy() && writer_->committed())
            sayWhereItIs(window_->gameTime(), window_->game());
        window_ = nullptr;
    }
    return failed_ || lost_ || !writer_->healthy() ? status_write_failed : 0;
}

void RecordingSession::sayWhereItIs(Time at, const Frmskitter& game) {
    using Kind = replay::Whereabouts::Kind;
    // Told by the file itself: the name may have been deleted, moved or taken meanwhile.
    const replay::Whereabouts where = writer_->settle();
    const std::string name = printable(path_);
    const std::string holds = std::to_string(games_) + (games_ == 1 ? " game" : " games") + " in " +
                              replay::clockText(at) + " of game time, high score " +
                              std::to_string(game.highscore) + " (watch it with --replay)";
    switch (where.kind) {
    case Kind::kept:
        std::fprintf(stderr, "skitterblaster: recorded to %s: %s\n", name.c_str(), holds.c_str());
        break;
    case Kind::moved:
        if (where.path.empty()) {
            std::fprintf(stderr,
                         "skitterblaster: the recording was moved during the game, and %s no "
                         "longer holds it: %s\n",
                         name.c_str(), holds.c_str());
        } else {
            std::fprintf(stderr,
                         "skitterblaster: the recording was moved during the game, and %s no "
                         "longer holds it; it is now %s: %s\n",
                         name.c_str(), printable(where.path).c_str(), holds.c_str());
        }
        break;
    case Kind::deleted:
        lost_ = true;
        std::fprintf(stderr,
                     "skitterblaster: the recording %s was deleted during the game; nothing was "
                     "kept\n",
                     name.c_str());
        break;
    case Kind::beside:
        std::fprintf(stderr,
                     "skitterblaster: another file took the name %s during the game; the "
                     "recording is kept beside it as %s: %s\n",
                     name.c_str(), printable(where.path).c_str(), holds.c_str());
        break;
    case Kind::lost:
        lost_ = true;
        std::fprintf(stderr,
                     "skitterblaster: another file took the name %s during the game, and the "
                     "recording could not be kept beside it: %s\n",
                     name.c_str(), where.reason.c_str());
        break;
    }
}

void RecordingSession::closeAsItStands() {
    if (!writer_->committed()) {
        // Never took its name: goes with the writer.
        writer_.reset();
        return;
    }
    // A failure on the way is said on the standard error only: the window is not touched.
    if (GameWindow* window = std::exchange(window_, nullptr)) {
        window->reportTo(nullptr);
        // The ticks due by then have run, the next ones have not: a replay to this time reaches
        // this state.
        writer_->end(window->gameTime(), replay::summarize(window->game()));
        // Where it went, as on every other way out (a lost display ends with no other word).
        if (!failed_ && writer_->healthy()) sayWhereItIs(window->gameTime(), window->game());
    }
}

void RecordingSession::closeBeforeExit() noexcept {
    RecordingSession* session = open_session;
    if (session == nullptr || !session->writer_) return;
    try {
        session->closeAsItStands();
    } catch (...) {
        // Out of memory on the way out: the file keeps every whole line written, a recording
        // cut short.
    }
}

} // namespace skitter
