// SPDX-License-Identifier: MIT
// The fuzzer's harness without libFuzzer, so that any compiler builds it and a fixed run of it
// is an ordinary test.
//
//   event_sequence_driver random SEED RUNS MAX_BYTES   inputs of seeded random bytes
//   event_sequence_driver replay PATH...               inputs from files or directories of
//                                                      them (the corpus, a crash)
//
// A failing random input is written to event-sequence-failure.bin for replaying.
#include "event_sequence.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// What a set of inputs reached, to show how deep they go.
struct Totals {
    long events = 0;
    int gamesOver = 0;
    int mostBalls = 0;

    void add(const skitter::fuzz::Outcome& outcome) {
        events += outcome.events;
        // One input can play several games to their end, so this adds a count, not a yes or no.
        gamesOver += outcome.gamesOver;
        mostBalls = std::max(mostBalls, outcome.mostBalls);
    }
    // Both callers return at the first failing input, so the closing claim is printed only after
    // each input counted has passed.
    void print(const char* what, unsigned long inputs) const {
        std::printf("%lu %s, %ld events, %d game overs, up to %d balls: every invariant held\n",
                    inputs, what, events, gamesOver, mostBalls);
    }
};

// Status 2 sets a wrong command line apart from 1, which means a failed, unreadable or absent
// input.
int usage() {
    std::fprintf(stderr, "usage: event_sequence_driver random SEED RUNS MAX_BYTES\n"
                         "       event_sequence_driver replay PATH...\n");
    return 2;
}

// One generator serves the whole call, so a run's bytes depend on the draws before it: repeating
// run 7 takes the same seed and maxBytes and at least 7 runs. Another standard library may draw
// other bytes from the same seed, but the saved file replays anywhere.
int randomRuns(unsigned long seed, unsigned long runs, unsigned long maxBytes) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // Both bounds are inclusive: maxBytes must be at least 1, and no input is empty.
    std::uniform_int_distribution<unsigned long> length(1, maxBytes);
    // The standard distribution is not defined for 8-bit types, so it draws an int that is
    // narrowed below.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> input;
    Totals totals;
    for (unsigned long run = 1; run <= runs; ++run) {
        input.resize(length(random));
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(byte(random));
        const skitter::fuzz::Outcome outcome =
            skitter::fuzz::playEvents(input.data(), input.size());
        totals.add(outcome);
        if (!outcome.held) {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the message names it. An earlier failure's file is overwritten.
            std::ofstream("event-sequence-failure.bin", std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()),
                       static_cast<std::streamsize>(input.size()));
            std::fprintf(stderr,
                         "run %lu of seed %lu failed; its input is in "
                         "event-sequence-failure.bin\n",
                         run, seed);
            return 1;
        }
    }
    totals.print("random inputs", runs);
    return 0;
}

int replay(int count, char** paths) {
    std::vector<std::filesystem::path> files;
    for (int k = 0; k < count; ++k) {
        // A path that does not exist is no directory either, so it joins the files and is reported
        // when opening it fails.
        if (std::filesystem::is_directory(paths[k])) {
            // The listing order is unspecified, so with several failing inputs the one reported
            // first may differ between machines.
            for (const auto& entry : std::filesystem::directory_iterator(paths[k]))
                files.push_back(entry.path());
        } else {
            files.emplace_back(paths[k]);
        }
    }
    Totals totals;
    for (const auto& name : files) {
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 1;
        }
        // The extra parentheses keep this from being parsed as a function declaration. Stream
        // buffer iterators take each byte as it is, whitespace included.
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        const skitter::fuzz::Outcome outcome =
            skitter::fuzz::playEvents(input.data(), input.size());
        if (!outcome.held) {
            std::fprintf(stderr, "input %s failed\n", name.c_str());
            return 1;
        }
        totals.add(outcome);
    }
    // An empty directory fails, so a test pointed at the wrong place cannot pass by playing
    // nothing.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    totals.print("inputs replayed", files.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "random" && argc == 5) {
        return randomRuns(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10),
                          std::strtoul(argv[4], nullptr, 10));
    }
    // Skips the program's name and the mode: "replay a b" has argc 4 and passes 2 paths.
    if (mode == "replay") return replay(argc - 2, argv + 2);
    return usage();
}
