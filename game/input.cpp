// SPDX-License-Identifier: MIT
#include "game/input.h"

namespace skitter {

bool reachesHandler(const Frmskitter& game, const Input& input) {
    switch (input.kind) {
    case InputKind::key_down:
    case InputKind::key_up:
        // Start enables the panel and peliloppu disables it; a pause leaves it enabled, so F12 can
        // still resume.
        return game.Pic1.enabled;
    // A hidden button takes no click.
    case InputKind::start:
        return game.Cmdstart.visible;
    case InputKind::new_game:
        return game.Cmdnew.visible;
    case InputKind::stall:
    case InputKind::sync:
        break;
    }
    return false;
}

// Does not check reachesHandler itself, so ask that first: a start delivered in mid-game would
// hide every ball. The owner then calls GameClock::follow(), or timers the handler switched keep
// their old cadence until the next tick.
void deliverTo(Frmskitter& game, const Input& input) {
    switch (input.kind) {
    case InputKind::start:
        game.Cmdstart_Click();
        break;
    case InputKind::new_game:
        game.Cmdnew_Click();
        break;
    case InputKind::key_down:
        game.Pic1_KeyDown(input.code, input.shift);
        break;
    case InputKind::key_up:
        game.Pic1_KeyUp(input.code, input.shift);
        break;
    case InputKind::stall:
    case InputKind::sync:
        break;
    }
}

} // namespace skitter
