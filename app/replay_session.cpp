// SPDX-License-Identifier: MIT
#include "app/replay_session.h"

#include "app/argument_text.h"
#include "app/window_picture.h"
#include "replay/report.h"
#include "replay/state_hash.h"
#include "window/game_window.h"

#include <QKeyEvent>

#include <utility>

namespace skitter {

int checkRecording(const std::string& path, const std::string& program_version) {
    return replay::checkFile(path, printable(path), program_version);
}

std::optional<int> ReplaySession::open(const std::string& path,
                                       const std::string& program_version) {
    version_ = program_version;
    path_ = path;
    recording_ = replay::load(path, printable(path));
    if (!recording_) return replay::status_unreadable;
    return std::nullopt;
}

void ReplaySession::attach(GameWindow& window, Time at) {
    if (!recording_) return;
    window_ = &window;
    // Game time counts from the moment the window's clock started.
    viewer_ = std::make_unique<replay::Viewer>(std::move(*recording_), window.openedAt());
    recording_.reset();
    if (at > Time::zero()) viewer_->seekTo(at, window.openedAt());
    window.driveBy(this);
}

void ReplaySession::advanceTo(Time now) {
    viewer_->update(now);
}

const Frmskitter& ReplaySession::game() const {
    return viewer_->player().game();
}

std::uint64_t ReplaySession::changes() const {
    return viewer_->player().changes();
}

std::optional<WindowDriver::Time> ReplaySession::nextWakeUp(Time now) const {
    // When the viewer's game can change or its position shows another second; paused or at
    // its end, never.
    return viewer_->nextWakeUp(now);
}

bool ReplaySession::keyPressed(const QKeyEvent& key, Time now) {
    // The watching keys take no modifier (but the keypad's).
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    replay::Viewer& v = *viewer_;
    switch (key.key()) {
    case Qt::Key_Space:
        v.togglePause(now);
        return true;
    case Qt::Key_Up:
        v.faster(now);
        return true;
    case Qt::Key_Down:
        v.slower(now);
        return true;
    case Qt::Key_Left:
        v.skip(-replay::Viewer::skip_by, now);
        return true;
    case Qt::Key_Right:
        v.skip(replay::Viewer::skip_by, now);
        return true;
    case Qt::Key_Home:
        v.toStart(now);
        return true;
    case Qt::Key_End:
        v.toEnd(now);
        return true;
    case Qt::Key_PageUp:
        v.previousGame(now);
        return true;
    case Qt::Key_PageDown:
        v.nextGame(now);
        return true;
    case Qt::Key_S:
        saveWindowPicture(*window_, path_, v.player().at());
        return true;
    default:
        return false;
    }
}

void ReplaySession::shown() {
    const QString title =
        QStringLiteral("Skitterblaster \u2013 Replay ") + QString::fromStdString(viewer_->status());
    if (title != title_) {
        title_ = title;
        window_->setWindowTitle(title);
    }
    const replay::Player& p = viewer_->player();
    if (told_) return;
    if (const auto& d = p.divergence()) {
        told_ = true;
        replay::sayWhereItParts(printable(path_), p.recording(), *d, version_);
    } else if (p.finished() && !p.recording().cut_short) {
        told_ = true;
        const replay::Summary shown = replay::summarize(p.game());
        if (shown != p.recording().summary)
            replay::sayWhereItDiffers(printable(path_), p.recording(), shown, version_);
    }
}

} // namespace skitter
