// SPDX-License-Identifier: MIT
// Writes the kept long game (tests/replays/long_game.rec) afresh, after a change of the rules
// that is meant to change outcomes:
//   build/release/tools/write_long_game tests/replays/long_game.rec
// The game is played as the window plays it, by a player who looks ahead at the balls.
#include "replay_game.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_long_game FILE\n");
        return 2;
    }
    std::filesystem::remove(argv[1]);
    skitter::testing::LiveGame live(argv[1], std::chrono::milliseconds(4));
    if (!live.error().empty()) {
        std::fprintf(stderr, "write_long_game: %s: %s\n", argv[1], live.error().c_str());
        return 1;
    }
    live.playLongGame();
    live.finish();
    return 0;
}
