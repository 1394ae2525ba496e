// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"

#include <cstdint>
#include <string>

// What must hold of a game after every event the window can deliver. The long-run test, the
// fuzzer and its plain driver all judge the game by these checks.
namespace skitter::invariants {

enum class Event { NewGame, Start, KeyDown, KeyUp, Churn, Second, Motion };

const char* eventName(Event event);

enum class Phase { Title, Play, GameOver };

// The motion interval that the pace table sets for this many launched balls.
int paceIntervalMs(int ballcount);

// The first invariant of a single state that is broken, or "" when all hold. `phase` is set
// when the state is exactly one of title, play and game over.
std::string checkState(const Frmskitter& g, Phase* phase = nullptr);

// Follows one program's game from the opening state on and checks each event against the
// state it started from: what may change, which phase may follow which, that the score
// never falls within a game and that the high score is the best final score.
class Watcher {
  public:
    // Takes the state it starts from as it is; checkState() judges it on its own.
    explicit Watcher(const Frmskitter& opening);

    // The first broken invariant after `event` turned the last state seen into `g`, or "".
    // `g` becomes the state the next event is checked against.
    std::string after(Event event, const Frmskitter& g);

  private:
    std::string checkAgainstBefore(Event event, const Frmskitter& g, Phase now);
    std::string checkHistory(const Frmskitter& g, Phase now, bool endingEvent);

    Frmskitter before_;
    Phase phase_ = Phase::Title;
    int16_t bestFinal_ = 0;
};

} // namespace skitter::invariants
