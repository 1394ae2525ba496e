// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

// The bar a replay shows over the bottom of the field: what it says, as plain data a snapshot
// carries, where its parts lie, and its pixels.
namespace skitter::view {

struct Bar {
    // The four arrows, as bits of `held`.
    static constexpr std::uint8_t left = 1, up = 2, right = 4, down = 8;

    bool shown = false;
    bool paused = false;
    bool live = false; // the recording is still being made
    bool help = false; // the watching keys listed above the bar
    bool keys = false; // the four arrows shown
    std::uint8_t held = 0;
    int speed = 0; // a power of two
    // Game times in tenths of a second: the text shows tenths, and the point reached moves
    // less often than that.
    std::int64_t at = 0;
    std::int64_t length = 0;
    std::vector<std::int64_t> starts; // each game's Start
    std::vector<std::int64_t> overs;  // each game over
    int best = -1;                    // the game of the best score, or none
    std::string note;                 // "(end)", "(cut short)", where it parts
    bool operator==(const Bar&) const = default;
};

// Window pixels. The bar lies inside the yellow border, over the bottom rows of the field; the
// list of keys, when shown, above it.
inline constexpr QRect bar_rect{40, 516, 888, 40};
inline constexpr int bar_help_rows = 3;
inline constexpr int bar_row_px = 16;
QRect barRect(const Bar& bar);
// The line of the timeline, from the start to the length.
QRect timelineRect();
// What a click at window x on the timeline seeks to, in tenths, held within the length.
std::int64_t timelineTimeAt(const Bar& bar, int x);
// Whether a point (window pixels) lies where a click takes the timeline.
bool onTimeline(const Bar& bar, QPoint at);

// "1:23.4 / 5:40" and the rest of the bar's text.
std::string barText(const Bar& bar);

// The bar's pixels at the device scale `dpr`: opaque, the size of barRect() times dpr.
QImage renderBar(const Bar& bar, double dpr);

} // namespace skitter::view
