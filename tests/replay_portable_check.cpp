// SPDX-License-Identifier: MIT
// The recordings' checks without GoogleTest or Qt, for a machine where neither is at hand (.ci/
// bigendian runs it on s390x under qemu): the state hash of values and of the opening state as
// worked out by hand, and every kept recording of a folder checked to its published outcome.
//   replay_portable_check FOLDER
#include "hash_constants.h"
#include "replay/check.h"
#include "replay/reader.h"
#include "replay/state_hash.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

using namespace skitter;

namespace {

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

void checkHashes() {
    for (const auto& c : testing::hash_cases) {
        replay::Fnv1a h;
        c.feed(h);
        if (h.value() != c.hash) {
            fail(std::string("hash of ") + c.what + ": " + std::to_string(h.value()));
        }
    }
    const std::uint64_t opening = replay::stateHash(Frmskitter{});
    if (opening != testing::opening_state_hash) {
        std::array<char, 17> hex{};
        std::snprintf(hex.data(), hex.size(), "%016" PRIx64, opening);
        fail(std::string("hash of the opening state: ") + hex.data());
    }
}

// What each kept recording must check to: 0 as recorded, 3 cut short (and never parting from
// the recording up to its last line).
const std::map<std::string, int> kept{{"long_game.rec", 0},
                                      {"long_game_v2.rec", 0},
                                      {"cut_short_v2.rec", 3},
                                      {"cut_short_v2.rec.gz", 3}};

void checkRecording(const std::filesystem::path& path, int expected) {
    const std::string name = path.filename().string();
    auto read = replay::readFile(path.string());
    if (const auto* error = std::get_if<replay::ReadError>(&read)) {
        fail(name + ":" + std::to_string(error->line) + ": " + error->message);
        return;
    }
    const replay::Recording& recording = std::get<replay::Recording>(read);
    const bool cut_short = recording.cut_short;
    const replay::Summary recorded = recording.summary;
    const replay::CheckResult result = replay::check(recording);
    if (result.divergence) {
        fail(name + ":" + std::to_string(result.divergence->line) + ": " +
             result.divergence->message);
        return;
    }
    const int status = cut_short ? 3 : (result.replayed == recorded ? 0 : 1);
    if (status != expected) {
        fail(name + ": status " + std::to_string(status) + ", not " + std::to_string(expected) +
             " (" + replay::describe(result.replayed) + ")");
        return;
    }
    std::printf("ok %s: %s\n", name.c_str(), replay::describe(result.replayed).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_portable_check FOLDER\n");
        return 2;
    }
    checkHashes();
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') continue; // .gitattributes
        const auto found = kept.find(name);
        if (found == kept.end()) {
            fail(name + ": a kept recording with no outcome here");
            continue;
        }
        ++seen;
        checkRecording(entry.path(), found->second);
    }
    if (seen != kept.size()) fail("a kept recording is missing from " + std::string(argv[1]));
    std::printf("%s\n", failures == 0 ? "all checked" : "failed");
    return failures == 0 ? 0 : 1;
}
