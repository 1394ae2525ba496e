// SPDX-License-Identifier: MIT
#include "driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace skitter::fuzz {
namespace {

// What a set of inputs reached, to show how deep they go.
struct Totals {
    long events = 0;
    int gamesOver = 0;
    int mostBalls = 0;

    void add(const Outcome& outcome) {
        events += outcome.events;
        gamesOver += outcome.gamesOver;
        // The largest field of any single input, not a sum.
        mostBalls = std::max(mostBalls, outcome.mostBalls);
    }
    // The text claims success, so call it only once every input has held.
    void print(const char* what, unsigned long inputs) const {
        std::printf("%lu %s, %ld events, %d game overs, up to %d balls: every check held\n", inputs,
                    what, events, gamesOver, mostBalls);
    }
};

int usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s random SEED RUNS MAX_BYTES\n"
                 "       %s replay PATH...\n",
                 name, name);
    // Distinct from the 1 that a failed input returns.
    return 2;
}

int randomRuns(const char* name, Play play, unsigned long seed, unsigned long runs,
               unsigned long maxBytes) {
    // One generator feeds all runs, so a given run's input depends on every draw before it and
    // can't be made from the seed alone without repeating those.
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // The upper bound must not be below the lower one, so a MAX_BYTES of 0 still gives inputs of
    // one byte.
    std::uniform_int_distribution<unsigned long> length(1, std::max(maxBytes, 1UL));
    // The standard distribution doesn't accept uint8_t as its type, so bytes are drawn as int and
    // narrowed.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> input;
    Totals totals;
    for (unsigned long run = 1; run <= runs; ++run) {
        input.resize(length(random));
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(byte(random));
        const Outcome outcome = play(input.data(), input.size());
        totals.add(outcome);
        if (!outcome.held) {
            const std::string file = std::string(name) + "-failure.bin";
            // The temporary stream closes at the end of this statement, so the file is written
            // before the message names it. It goes to the working directory and replaces an
            // earlier failure of the same name.
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()),
                       static_cast<std::streamsize>(input.size()));
            std::fprintf(stderr, "run %lu of seed %lu failed; its input is in %s\n", run, seed,
                         file.c_str());
            return 1;
        }
    }
    totals.print("random inputs", runs);
    return 0;
}

// Directories are read one level deep, and the first input that can't be opened or fails ends the
// replay.
int replay(Play play, int count, char** paths) {
    std::vector<std::filesystem::path> files;
    for (int k = 0; k < count; ++k) {
        if (std::filesystem::is_directory(paths[k])) {
            for (const auto& entry : std::filesystem::directory_iterator(paths[k]))
                files.push_back(entry.path());
        } else {
            files.emplace_back(paths[k]);
        }
    }
    // The same order on every machine, so that a run's totals can be compared.
    std::sort(files.begin(), files.end());
    Totals totals;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        // The extra parentheses keep this from being parsed as a function declaration. An empty
        // file gives an empty input, which is still played.
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        const Outcome outcome = play(input.data(), input.size());
        if (!outcome.held) {
            std::fprintf(stderr, "input %s failed\n", file.c_str());
            return 1;
        }
        totals.add(outcome);
    }
    // Having nothing to replay counts as a failure, so that an empty corpus directory doesn't pass
    // as a successful test.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    totals.print("inputs replayed", files.size());
    return 0;
}

} // namespace

int runDriver(int argc, char** argv, const char* name, Play play) {
    // Without arguments argv[1] is null, which a string can't be built from; the empty mode falls
    // through to the usage text.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "random" && argc == 5) {
        return randomRuns(name, play, std::strtoul(argv[2], nullptr, 10),
                          std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10));
    }
    // The mode was read from argv[1], so argc is at least 2 and the count can't be negative. With
    // no paths it is 0, and replay reports that.
    if (mode == "replay") return replay(play, argc - 2, argv + 2);
    return usage(name);
}

} // namespace skitter::fuzz
