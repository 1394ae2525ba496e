// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// Plain models of the controls the game touches. The window draws from them and brings its
// real widgets and timers in line with them after every handler; the game only reads and
// writes these fields. Positions are twips.
namespace skitter {

struct Sprite {
    float left = 0;
    float top = 0;
    bool visible = false;
    bool operator==(const Sprite&) const = default;
};

struct LineSegment {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    bool visible = true;
    bool operator==(const LineSegment&) const = default;
};

struct Label {
    std::string caption;
    bool visible = false;
    bool operator==(const Label&) const = default;
};

struct PushButton {
    bool visible = false;
    bool operator==(const PushButton&) const = default;
};

struct KeyPanel {
    bool enabled = false;
    bool operator==(const KeyPanel&) const = default;
};

struct Timer {
    bool enabled = false;
    int interval_ms = 0;
    bool operator==(const Timer&) const = default;
};

} // namespace skitter
