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

constexpr int status_differs = 1;
constexpr int status_unreadable = 2;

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
    return std::get<replay::Recording>(std::move(read));
}

void sayWhereItDiffers(const std::string& path, const replay::Recording& recording,
                       const replay::Summary& replayed, const std::string& version) {
    std::fprintf(stderr,
                 "skitterblaster: %s: the replay does not end as recorded\n"
                 "  recorded: %s\n  replayed: %s\n",
                 printable(path).c_str(), replay::describe(recording.summary).c_str(),
                 replay::describe(replayed).c_str());
    if (recording.program_version != version) {
        // Another version may play by other rules.
        std::fprintf(stderr, "  (recorded by version %s, replayed by %s)\n",
                     recording.program_version.c_str(), version.c_str());
    }
}

} // namespace

int checkRecording(const std::string& path, const std::string& program_version) {
    const auto recording = load(path);
    if (!recording) return status_unreadable;
    const replay::CheckResult result = replay::check(*recording);
    std::printf("%s\n", replay::describe(result.replayed).c_str());
    if (result.replayed == recording->summary && !result.diverged) return 0;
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

void ReplaySession::attach(GameWindow& window) {
    if (!recording_) return;
    // The player counts game time from the moment the window's clock started.
    player_ = std::make_unique<replay::Player>(std::move(*recording_), window.openedAt());
    recording_.reset();
    player_->onFinish([this, &window] {
        window.setWindowTitle(QStringLiteral("Skitterblaster \u2013 Replay (end)"));
        const replay::Summary shown = replay::summarize(window.game());
        if (shown != player_->recording().summary || player_->diverged())
            sayWhereItDiffers(path_, player_->recording(), shown, version_);
    });
    window.replayFrom(player_.get());
}

} // namespace skitter
