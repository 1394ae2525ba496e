// SPDX-License-Identifier: MIT
#include "window/wake_up_schedule.h"

#include <algorithm>

namespace skitter::wake_ups {

std::optional<Time> tickToShow(std::optional<Time> view_tick, std::optional<Time> motion_tick,
                               Time frame_interval) {
    if (view_tick && motion_tick && *motion_tick > *view_tick &&
        *motion_tick - *view_tick < frame_interval)
        return motion_tick;
    return view_tick;
}

std::optional<Time> next(const Frames& frames, std::optional<Time> tick) {
    if (!frames.on_screen) {
        // Nobody sees a frame: each tick still runs at its own game time when the window wakes.
        if (!tick) return std::nullopt;
        return std::max(*tick, std::max(frames.now, frames.last_wake_up + unseen_interval));
    }
    const Time frameSlot = std::max(frames.now, frames.last_frame + frames.frame_interval);
    std::optional<Time> at;
    if (frames.dirty) at = frameSlot;
    if (tick) {
        const Time tickSlot = std::max(*tick, frameSlot);
        at = at ? std::min(*at, tickSlot) : tickSlot;
    }
    return at;
}

} // namespace skitter::wake_ups
