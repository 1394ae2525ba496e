// SPDX-License-Identifier: MIT
#include "replay/report.h"

#include "replay/check.h"
#include "replay/live.h"
#include "replay/reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

namespace skitter::replay {

namespace {

// Prints nothing when the versions are equal. The line is indented to read as a continuation, so
// callers print their own message first and call this last.
void sayVersions(const Recording& recording, const std::string& version) {
    if (recording.program_version != version) {
        // Another version may play by other rules.
        std::fprintf(stderr, "  (recorded by version %s, replayed by %s)\n",
                     recording.program_version.c_str(), version.c_str());
    }
}

} // namespace

// `path` is only opened and `shown` only printed, so a message never carries the raw path unless
// the caller passes it as both.
std::optional<Recording> load(const std::string& path, const std::string& shown) {
    auto read = readFile(path);
    if (const auto* error = std::get_if<ReadError>(&read)) {
        if (error->line == 0) {
            std::fprintf(stderr, "skitterblaster: %s: %s\n", shown.c_str(), error->message.c_str());
        } else {
            std::fprintf(stderr, "skitterblaster: %s:%zu: %s\n", shown.c_str(), error->line,
                         error->message.c_str());
        }
        return std::nullopt;
    }
    // The error branch has returned, so the variant holds a Recording here and std::get cannot
    // throw. Moving it out avoids copying all its lines.
    return std::get<Recording>(std::move(read));
}

void sayWhereItDiffers(const std::string& shown, const Recording& recording,
                       const Summary& replayed, const std::string& program_version) {
    std::fprintf(stderr,
                 "skitterblaster: %s: the replay does not end as recorded\n"
                 "  recorded: %s\n  replayed: %s\n",
                 shown.c_str(), describe(recording.summary).c_str(), describe(replayed).c_str());
    sayVersions(recording, program_version);
}

// Reads only the two version fields of `recording`, so checkFile can pass its `head`, which has no
// lines.
void sayWhereItParts(const std::string& shown, const Recording& recording, const Divergence& d,
                     const std::string& program_version) {
    std::fprintf(stderr,
                 "skitterblaster: %s:%zu: the replay has gone another way than the recorded "
                 "game: %s\n",
                 shown.c_str(), d.line, d.message.c_str());
    // Sync points tell how far back the games were still alike.
    if (recording.format_version >= sync_format_version) {
        // When no sync point agreed, `after_line` is 1, the header, and the span begins at the
        // start of the game time.
        std::fprintf(stderr, "  the games parted between %s and %s of game time, after line %zu\n",
                     clockText(d.from, true).c_str(), clockText(d.to, true).c_str(), d.after_line);
    }
    sayVersions(recording, program_version);
}

int checkFile(const std::string& path, const std::string& shown,
              const std::string& program_version) {
    auto recording = load(path, shown);
    if (!recording) return status_unreadable;
    // What the messages below need of the recording; the check takes the rest.
    Recording head;
    // These copies must come before the move into check() below, which leaves `*recording` unfit
    // to read. A message that needs another field needs it copied here too.
    head.format_version = recording->format_version;
    head.program_version = recording->program_version;
    head.end = recording->end;
    head.summary = recording->summary;
    head.cut_short = recording->cut_short;
    const CheckResult result = check(std::move(*recording));
    // The session's best game: the highest score, the first of equals.
    const auto best = std::max_element(
        result.games.begin(), result.games.end(),
        [](const GamePlayed& a, const GamePlayed& b) { return a.score < b.score; });
    std::size_t number = 0;
    // Iterators let each game be compared with `best` by position, so only one is marked: scores
    // 40, 70, 70 mark game 2. With no games `best` is end() and the loop does not run.
    for (auto g = result.games.begin(); g != result.games.end(); ++g) {
        std::printf("game %zu: began at %s, lasted %s, score %d, balls %d%s%s\n", ++number,
                    clockText(g->began).c_str(), clockText(g->lasted).c_str(), g->score, g->balls,
                    g->over ? "" : " (under way)", g == best ? " (best)" : "");
    }
    // Printed before any verdict, so standard output has the state reached even when the status is
    // not 0.
    std::printf("%s\n", describe(result.replayed).c_str());
    // Tested before the cut-short cases: a recording that both parts and lacks its end gives
    // status_differs, not status_cut_short.
    if (result.divergence) {
        sayWhereItParts(shown, head, *result.divergence, program_version);
        return status_differs;
    }
    if (head.cut_short && beingRecorded(path)) {
        std::fprintf(stderr,
                     "skitterblaster: %s: being recorded: checked up to %s of game time, its last "
                     "line so far\n",
                     shown.c_str(), clockText(head.end, true).c_str());
        return status_cut_short;
    }
    if (head.cut_short) {
        std::fprintf(stderr,
                     "skitterblaster: %s: the recording was cut short at %s of game time (it has "
                     "no closing 'end' line); the state above is that at its last line\n",
                     shown.c_str(), clockText(head.end, true).c_str());
        return status_cut_short;
    }
    // Cut-short recordings have returned by now, so the recorded summary is compared only for one
    // that was closed.
    if (result.replayed == head.summary) return 0;
    sayWhereItDiffers(shown, head, result.replayed, program_version);
    return status_differs;
}

} // namespace skitter::replay
