// SPDX-License-Identifier: MIT
#include "window/replay_session.h"

#include "game/replay_check.h"
#include "game/replay_file.h"
#include "game/state_hash.h"
#include "window/argument_text.h"
#include "window/game_window.h"

#include <cstdio>
#include <utility>
#include <variant>

namespace skitter {

namespace {

// Both the check and the window's replay read through here. The reason for a failure is printed
// here, so a caller has only to turn the empty result into status_unreadable.
std::optional<replay::Recording> load(const std::string& path) {
    auto read = replay::readFile(path);
    if (const auto* error = std::get_if<replay::ReadError>(&read)) {
        if (error->line == 0) {
            std::fprintf(stderr, "skitterblaster: %s: %s\n", printable(path).c_str(),
                         error->message.c_str());
        } else {
            std::fprintf(stderr, "skitterblaster: %s:%zu: %s\n", printable(path).c_str(),
                         error->line, error->message.c_str());
        }
        return std::nullopt;
    }
    // Reached only when no ReadError was held; moving out of the variant spares a copy of the
    // whole recording.
    return std::get<replay::Recording>(std::move(read));
}

// Adds an indented line below the message its caller has just printed, so it must come after that
// message. Equal versions print nothing.
void sayVersions(const replay::Recording& recording, const std::string& version) {
    if (recording.program_version != version) {
        // Another version may play by other rules.
        std::fprintf(stderr, "  (recorded by version %s, replayed by %s)\n",
                     recording.program_version.c_str(), version.c_str());
    }
}

void sayWhereItDiffers(const std::string& path, const replay::Recording& recording,
                       const replay::Summary& replayed, const std::string& version) {
    std::fprintf(stderr,
                 "skitterblaster: %s: the replay does not end as recorded\n"
                 "  recorded: %s\n  replayed: %s\n",
                 printable(path).c_str(), replay::describe(recording.summary).c_str(),
                 replay::describe(replayed).c_str());
    sayVersions(recording, version);
}

// The line in the message is where the difference showed; the games may have parted earlier, which
// the second message narrows down where the format allows it.
void sayWhereItParts(const std::string& path, const replay::Recording& recording,
                     const replay::Divergence& d, const std::string& version) {
    std::fprintf(stderr,
                 "skitterblaster: %s:%zu: the replay has gone another way than the recorded "
                 "game: %s\n",
                 printable(path).c_str(), d.line, d.message.c_str());
    // Sync points tell how far back the games were still alike.
    if (recording.format_version >= replay::sync_format_version) {
        std::fprintf(stderr, "  the games parted between %s and %s of game time, after line %zu\n",
                     replay::clockText(d.from, true).c_str(), replay::clockText(d.to, true).c_str(),
                     d.after_line);
    }
    sayVersions(recording, version);
}

} // namespace

// The games and the summary go to standard output whatever the verdict; complaints go to standard
// error. The order of the tests decides the status: a recording that is cut short and also
// diverges gives 1, not 3.
int checkRecording(const std::string& path, const std::string& program_version) {
    const auto recording = load(path);
    if (!recording) return status_unreadable;
    const replay::CheckResult result = replay::check(*recording);
    std::size_t number = 0;
    for (const replay::GamePlayed& g : result.games) {
        std::printf("game %zu: began at %s, lasted %s, score %d, balls %d%s\n", ++number,
                    replay::clockText(g.began).c_str(), replay::clockText(g.lasted).c_str(),
                    g.score, g.balls, g.over ? "" : " (under way)");
    }
    std::printf("%s\n", replay::describe(result.replayed).c_str());
    if (result.divergence) {
        sayWhereItParts(path, *recording, *result.divergence, program_version);
        return status_differs;
    }
    // Tested before the summaries are compared, since a recording without its closing line has no
    // recorded ending to hold the replay against.
    if (recording->cut_short) {
        std::fprintf(stderr,
                     "skitterblaster: %s: the recording was cut short at %s of game time (it has "
                     "no closing 'end' line); the state above is that at its last line\n",
                     printable(path).c_str(), replay::clockText(recording->end, true).c_str());
        return status_cut_short;
    }
    if (result.replayed == recording->summary) return 0;
    sayWhereItDiffers(path, *recording, result.replayed, program_version);
    return status_differs;
}

std::optional<int> ReplaySession::open(const std::string& path,
                                       const std::string& program_version) {
    version_ = program_version;
    path_ = path;
    recording_ = load(path);
    if (!recording_) return status_unreadable;
    return std::nullopt;
}

// The window gets a bare pointer to the viewer and a callback holding this session and the window
// by reference, so the session must outlive the window's use of both.
void ReplaySession::attach(GameWindow& window) {
    if (!recording_) return;
    // Game time counts from the moment the window's clock started.
    viewer_ = std::make_unique<replay::Viewer>(std::move(*recording_), window.openedAt());
    // A moved-from optional still counts as filled. Emptying it makes a second attach() return at
    // once instead of replaying a hollow recording.
    recording_.reset();
    window.replayFrom(viewer_.get(), [this, &window] { shown(window); });
}

void ReplaySession::shown(GameWindow& window) {
    const QString title =
        QStringLiteral("Skitterblaster \u2013 Replay ") + QString::fromStdString(viewer_->status());
    // The callback may come again with the same status; the window's title is set only when the
    // text differs.
    if (title != title_) {
        title_ = title;
        window.setWindowTitle(title);
    }
    const replay::Player& p = viewer_->player();
    // Stands below the title's update, so the title keeps following the replay after the message
    // has been given.
    if (told_) return;
    // A divergence goes first and sets told_, so a replay that parted on the way is not reported a
    // second time for ending differently.
    if (const auto& d = p.divergence()) {
        told_ = true;
        sayWhereItParts(path_, p.recording(), *d, version_);
    } else if (p.finished() && !p.recording().cut_short) {
        // Set even when the summaries agree, so that a finished replay is summarized and compared
        // just once.
        told_ = true;
        const replay::Summary shown = replay::summarize(p.game());
        if (shown != p.recording().summary)
            sayWhereItDiffers(path_, p.recording(), shown, version_);
    }
}

} // namespace skitter
