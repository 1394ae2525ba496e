// SPDX-License-Identifier: MIT
#include "app/replay_session.h"

#include "app/argument_text.h"
#include "app/recording_session.h"
#include "app/window_picture.h"
#include "paint/view_areas.h"
#include "replay/report.h"
#include "replay/state_hash.h"
#include "window/game_window.h"

#include <QKeyEvent>
#include <QPointer>

#include <cstdio>

#include <utility>

namespace skitter {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t tenths(WindowDriver::Time t) {
    return t / 100ms;
}

// The arrows held in the recorded game once `lines` of it have played: pressed and not let go,
// while the key panel takes them.
std::vector<std::int16_t> arrowsHeld(const replay::Player& player) {
    std::vector<std::int16_t> held;
    if (!player.game().Pic1.enabled) return held;
    const std::vector<Input>& events = player.recording().events;
    for (std::size_t k = 0; k < player.played(); ++k) {
        const Input& e = events[k];
        if (e.kind == InputKind::start) held.clear();
        if ((e.kind != InputKind::key_down && e.kind != InputKind::key_up) || e.code < 37 ||
            e.code > 40)
            continue;
        std::erase(held, e.code);
        if (e.kind == InputKind::key_down) held.push_back(e.code);
    }
    return held;
}

std::uint8_t barBits(const std::vector<std::int16_t>& held) {
    std::uint8_t bits = 0;
    for (const std::int16_t code : held) {
        // 37 to 40: left, up, right, down.
        bits = static_cast<std::uint8_t>(bits | (1u << (code - 37)));
    }
    return bits;
}

} // namespace

namespace {

// "-" is the standard input, read as a file is.
std::string fileOf(const std::string& path) {
    return path == "-" ? "/dev/stdin" : path;
}

} // namespace

int checkRecording(const std::string& path, const std::string& program_version) {
    return replay::checkFile(fileOf(path), printable(path), program_version);
}

std::optional<int> ReplaySession::open(const std::string& path,
                                       const std::string& program_version) {
    version_ = program_version;
    path_ = path;
    follower_ = replay::Follower::open(path);
    if (follower_) {
        // What there is so far; the rest as it comes.
        follower_->readMore();
        if (const auto& error = follower_->error()) {
            std::fprintf(stderr, "skitterblaster: %s:%zu: %s\n", printable(path).c_str(),
                         error->line, error->message.c_str());
            return replay::status_unreadable;
        }
        recording_ = follower_->sofar();
        return std::nullopt;
    }
    recording_ = replay::load(fileOf(path), printable(path));
    if (!recording_) return replay::status_unreadable;
    return std::nullopt;
}

void ReplaySession::follow() {
    if (!follower_ || !grows_) return;
    const bool grew = follower_->readMore();
    const bool done = follower_->done();
    if (!grew && !done) return;
    const replay::LineReader& lines = follower_->reader();
    viewer_->grow(lines.sofar(), lines.lastTime(), lines.ended(), !done);
    if (const auto& error = follower_->error()) {
        std::fprintf(stderr, "skitterblaster: %s:%zu: %s\n", printable(path_).c_str(), error->line,
                     error->message.c_str());
    }
    // Nothing more comes: the notifier goes (later, as it may be the one calling).
    if (done) grows_.release()->deleteLater();
    if (!taken_over_) window_->driverHasNews();
}

void ReplaySession::attach(GameWindow& window, Time at, bool paused) {
    if (!recording_) return;
    window_ = &window;
    // Game time counts from the moment the window's clock started.
    const bool live = follower_ && !follower_->done();
    // Once the scout has passed the whole recording the bar knows every game over and the best
    // game: a paused replay shows them then, with no key. Said on the scout's thread, heard on
    // this one, where the window may have gone meanwhile.
    shown_in_ = &window;
    viewer_ =
        std::make_unique<replay::Viewer>(std::move(*recording_), window.openedAt(), !live, [this] {
            QMetaObject::invokeMethod(
                &relay_,
                [this] {
                    if (shown_in_ && !taken_over_) shown_in_->driverHasNews();
                },
                Qt::QueuedConnection);
        });
    recording_.reset();
    if (live) {
        // From the moment the game has reached, unless asked otherwise: the recorder's game
        // time has gone on since it last wrote.
        if (at > Time::zero()) {
            viewer_->seekTo(at, window.openedAt());
        } else {
            viewer_->follow(viewer_->player().length() + follower_->sinceLastWrite(),
                            window.openedAt());
        }
        grows_ = std::make_unique<QSocketNotifier>(follower_->wakeFd(), QSocketNotifier::Read);
        QObject::connect(grows_.get(), &QSocketNotifier::activated, [this] { follow(); });
    } else if (at > Time::zero()) {
        viewer_->seekTo(at, window.openedAt());
    }
    if (paused) viewer_->pause(window.openedAt());
    // The bar shows at the start, as after a key.
    last_input_ = window.openedAt();
    followBar(window.openedAt());
    window.driveBy(this);
}

void ReplaySession::advanceTo(Time now) {
    viewer_->update(now);
    followBar(now);
}

const Frmskitter& ReplaySession::game() const {
    return viewer_->player().game();
}

std::uint64_t ReplaySession::changes() const {
    return viewer_->player().changes() + bar_changes_;
}

bool ReplaySession::barShown(Time now) const {
    const replay::Player& p = viewer_->player();
    return viewer_->paused() || (p.finished() && !viewer_->live()) || p.divergence() ||
           scrubbing_ || now < last_input_ + bar_stays;
}

void ReplaySession::followBar(Time now) {
    view::Bar b;
    b.shown = barShown(now);
    if (b.shown) {
        const replay::Player& p = viewer_->player();
        b.paused = viewer_->paused();
        b.live = viewer_->live();
        b.speed = viewer_->speed();
        b.at = tenths(p.at());
        b.length = tenths(p.length());
        for (const Time start : p.gameStarts())
            b.starts.push_back(tenths(start));
        for (const replay::GamePlayed& g : viewer_->games()) {
            if (g.over) b.overs.push_back(tenths(g.began + g.lasted));
        }
        if (viewer_->scouted()) {
            if (const auto best = viewer_->bestGame()) b.best = static_cast<int>(*best);
        }
        if (const auto& d = p.divergence()) {
            b.note = "parts from the recording at line " + std::to_string(d->line);
        } else if (p.finished() && !b.live) {
            b.note = p.recording().cut_short ? "(cut short)" : "(end)";
        }
        b.help = help_;
        b.keys = keys_;
        if (keys_) b.held = barBits(arrowsHeld(p));
    }
    if (b != bar_) {
        bar_ = std::move(b);
        ++bar_changes_;
    }
}

std::optional<WindowDriver::Time> ReplaySession::nextWakeUp(Time now) const {
    // When the viewer's game can change or its position shows another second (a tenth on the
    // bar), and when the bar hides; paused or at its end, never.
    auto at = viewer_->nextWakeUp(now, bar_.shown ? Time(100ms) : Time(1s));
    if (at && bar_.shown && !scrubbing_) at = std::min(*at, std::max(last_input_ + bar_stays, now));
    return at;
}

bool ReplaySession::keyPressed(const QKeyEvent& key, Time now) {
    // Any key shows the bar.
    last_input_ = now;
    const bool watched = watchingKey(key, now);
    if (!taken_over_) followBar(now);
    return watched || !taken_over_;
}

bool ReplaySession::watchingKey(const QKeyEvent& key, Time now) {
    // The watching keys take no modifier (but the keypad's, and the Shift that makes a '?').
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Question && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        help_ = !help_;
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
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
    case Qt::Key_S: {
        // The game's own picture, as a clip shows it: the bar the key calls up is not in it.
        const view::Bar shown = std::exchange(bar_, view::Bar{});
        saveWindowPicture(*window_, path_, v.player().at());
        bar_ = shown;
        return true;
    }
    case Qt::Key_B:
        v.toBestGame(now);
        return true;
    case Qt::Key_Period:
        v.stepForward(now);
        return true;
    case Qt::Key_Comma:
        v.stepBack(now);
        return true;
    case Qt::Key_F1:
        help_ = !help_;
        return true;
    case Qt::Key_K:
        keys_ = !keys_;
        return true;
    case Qt::Key_T:
        takeOver(now);
        return true;
    default:
        return false;
    }
}

void ReplaySession::pointer(const Pointer& event, Time now) {
    last_input_ = now;
    replay::Viewer& v = *viewer_;
    // Where the bar stands, shown or about to show: a click aims at what the player saw.
    view::Bar aim = bar_;
    aim.shown = true;
    aim.length = tenths(v.player().length());
    const auto seek = [&] { v.seekTo(view::timelineTimeAt(aim, event.at.x()) * 100ms, now); };
    switch (event.kind) {
    case Pointer::Kind::press:
        if (view::onTimeline(aim, event.at)) {
            scrubbing_ = true;
            seek();
        } else if (view::rectOf(view::Area::field).contains(event.at) &&
                   !view::barRect(aim).contains(event.at)) {
            v.togglePause(now);
        }
        break;
    case Pointer::Kind::move:
        if (scrubbing_ && event.held) seek();
        break;
    case Pointer::Kind::release:
        if (scrubbing_) seek();
        scrubbing_ = false;
        break;
    case Pointer::Kind::wheel:
        // A touchpad turns it in small steps: a speed step for every notch's worth.
        wheel_ += event.wheel;
        for (; wheel_ >= wheel_notch; wheel_ -= wheel_notch)
            v.faster(now);
        for (; wheel_ <= -wheel_notch; wheel_ += wheel_notch)
            v.slower(now);
        break;
    }
    followBar(now);
}

void ReplaySession::takeOver(Time now) {
    const replay::Player& p = viewer_->player();
    // A replay that parted from its recording has no state to go on from.
    if (p.divergence() || taken_over_) return;
    viewer_->update(now);
    taken_over_ = true;
    const std::vector<std::int16_t> held = arrowsHeld(p);
    const std::vector<Input>& events = p.recording().events;
    if (take_over_into_ != nullptr) {
        take_over_into_->takeOver(std::vector<Input>(
            events.begin(), events.begin() + static_cast<std::ptrdiff_t>(p.played())));
    } else {
        // Played on unrecorded.
        window_->setWindowTitle(QStringLiteral("Skitterblaster"));
    }
    window_->playOn(p.game(), p.clock(), p.at());
    // The arrows the recorded player held are let go as the new player takes the keys.
    for (const std::int16_t code : held)
        window_->deliver({.kind = InputKind::key_up, .code = code, .shift = 0});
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
        parted_ = true;
        replay::sayWhereItParts(printable(path_), p.recording(), *d, version_);
    } else if (p.finished() && !p.recording().cut_short) {
        told_ = true;
        const replay::Summary shown = replay::summarize(p.game());
        if (shown != p.recording().summary) {
            parted_ = true;
            replay::sayWhereItDiffers(printable(path_), p.recording(), shown, version_);
        }
    }
}

} // namespace skitter
