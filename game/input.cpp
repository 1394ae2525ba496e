// SPDX-License-Identifier: MIT
#include "game/input.h"

namespace skitter::replay {

// Buttons are judged by visibility and keys by the panel's enabled flag. Stall and sync lines are
// no inputs, so they reach nothing.
bool reachesHandler(const Frmskitter& game, const Event& input) {
    switch (input.kind) {
    case Kind::key_down:
    case Kind::key_up:
        return game.Pic1.enabled;
    // A hidden button takes no click.
    case Kind::start:
        return game.Cmdstart.visible;
    case Kind::new_game:
        return game.Cmdnew.visible;
    case Kind::stall:
    case Kind::sync:
        break;
    }
    return false;
}

// Does not consult reachesHandler(): a caller that wants a hidden button or a disabled panel
// respected must ask that first, against the state just before delivery.
void deliverTo(Frmskitter& game, const Event& input) {
    switch (input.kind) {
    case Kind::start:
        game.Cmdstart_Click();
        break;
    case Kind::new_game:
        game.Cmdnew_Click();
        break;
    case Kind::key_down:
        game.Pic1_KeyDown(input.code, input.shift);
        break;
    case Kind::key_up:
        game.Pic1_KeyUp(input.code, input.shift);
        break;
    case Kind::stall:
    case Kind::sync:
        break;
    }
}

} // namespace skitter::replay
