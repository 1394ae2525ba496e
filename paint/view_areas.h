// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "paint/layout.h"
#include "paint/replay_bar.h"

#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>

// Which parts of the window a frame repaints. The window is cut into a few coarse areas; a
// frame repaints each area that holds something whose look changed since the last painted
// frame, and nothing else; in the field, while they are few, only the places that changed.
namespace skitter::view {

enum class Area : std::uint8_t { banner, status, field, bottom, whole };
inline constexpr std::size_t area_count = 5;

// A set of areas. `whole` stands for anything that lies outside the other four.
class Areas {
  public:
    constexpr Areas() = default;
    constexpr explicit Areas(Area area) : bits_(bit(area)) {}

    [[nodiscard]] constexpr bool has(Area area) const { return (bits_ & bit(area)) != 0; }
    [[nodiscard]] constexpr bool any() const { return bits_ != 0; }
    [[nodiscard]] constexpr bool none() const { return bits_ == 0; }
    constexpr Areas& operator|=(Areas other) {
        bits_ = static_cast<std::uint8_t>(bits_ | other.bits_);
        return *this;
    }
    [[nodiscard]] constexpr Areas operator|(Areas other) const { return Areas(*this) |= other; }
    [[nodiscard]] constexpr Areas without(Areas other) const {
        Areas rest;
        rest.bits_ = static_cast<std::uint8_t>(bits_ & ~other.bits_);
        return rest;
    }
    constexpr bool operator==(const Areas&) const = default;

  private:
    static constexpr std::uint8_t bit(Area area) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(area));
    }
    std::uint8_t bits_ = 0;
};

// Pixels of the window, which is 969 x 609.
QRect rectOf(Area area);
QRegion regionOf(Areas areas);

// The area a thing drawn at `rect` lies in: the one that holds it whole, else `whole`.
Areas areaOf(const QRect& rect);

// Everything the window paints from the game, as it stood at one moment. Cheap to take and
// to compare; what the window draws on its own (the credits) never changes.
struct Snapshot {
    std::array<Sprite, ball_count> balls{};
    std::array<Sprite, marker_count> markers{};
    Sprite player;
    Sprite wreck;
    Sprite banner;
    std::array<LineSegment, 4> border{};
    std::array<LineSegment, 4> square{};
    std::array<Label, 12> labels{}; // in the order of `shownLabels()`
    Bar bar;                        // a replay's, over everything; the window's own game shows none
    bool operator==(const Snapshot&) const = default;
};

// The game's labels the window shows, with their looks.
const std::array<const layout::GameLabel*, 12>& shownLabels();

Snapshot snapshotOf(const Frmskitter& game);

// The areas in which what the window shows for `now` differs from what it showed for
// `shown`: for every sprite, line or label that changed, the areas of its old and new place.
Areas changedAreas(const Snapshot& shown, const Snapshot& now);

// The pixels a frame repaints for that change: the changed areas, except that the field is
// cut down to the places of what changed in it, widened to whole rows of `field_row_px` so
// that the region stays a few bands. Qt sends the X server one image put per piece, each
// clipped by all of them: past `field_piece_limit` pieces the whole field costs less.
inline constexpr int field_row_px = 8;
inline constexpr std::size_t field_piece_limit = 96;
QRegion changedRegion(const Snapshot& shown, const Snapshot& now);

// Where each thing is drawn, in pixels. In the header: a frame at full pace asks for hundreds.
inline QRect spriteRect(const Sprite& sprite, int size_px) {
    return {layout::px(sprite.left), layout::px(sprite.top), size_px, size_px};
}
QRect lineRect(const LineSegment& line);

// Calls `place` with every place on screen whose look changed between the two snapshots: the
// old and the new place of each sprite and line that changed, and the box of each label. Stops
// as soon as `place` returns false; returns whether it went through all of them.
template <typename Place>
bool forEachChangedPlace(const Snapshot& shown, const Snapshot& now, Place&& place) {
    const auto sprite = [&place](const Sprite& before, const Sprite& after, int size_px) {
        // A hidden sprite shows nothing wherever it is, so it changes nothing while it stays
        // hidden.
        if (before == after || (!before.visible && !after.visible)) return true;
        if (before.visible && !place(spriteRect(before, size_px))) return false;
        return !after.visible || place(spriteRect(after, size_px));
    };
    const auto line = [&place](const LineSegment& before, const LineSegment& after) {
        if (before == after) return true;
        if (before.visible && !place(lineRect(before))) return false;
        return !after.visible || place(lineRect(after));
    };
    for (std::size_t b = 0; b < now.balls.size(); ++b) {
        if (!sprite(shown.balls[b], now.balls[b], layout::ball_px)) return false;
    }
    for (std::size_t k = 0; k < now.markers.size(); ++k) {
        if (!sprite(shown.markers[k], now.markers[k], layout::marker_px)) return false;
    }
    if (!sprite(shown.player, now.player, layout::figure_px)) return false;
    if (!sprite(shown.wreck, now.wreck, layout::figure_px)) return false;
    // The banner is drawn at its own place whatever the sprite's edges say.
    if (shown.banner.visible != now.banner.visible && !place(layout::banner_rect)) return false;
    for (std::size_t k = 0; k < now.border.size(); ++k) {
        if (!line(shown.border[k], now.border[k]) || !line(shown.square[k], now.square[k]))
            return false;
    }
    for (std::size_t k = 0; k < now.labels.size(); ++k) {
        const Label& before = shown.labels[k];
        const Label& after = now.labels[k];
        const bool looksTheSame =
            before.visible == after.visible && (!after.visible || before.caption == after.caption);
        if (!looksTheSame && !place(shownLabels()[k]->look.rect)) return false;
    }
    if (shown.bar != now.bar) {
        if (shown.bar.shown && !place(barRect(shown.bar))) return false;
        if (now.bar.shown && !place(barRect(now.bar))) return false;
    }
    return true;
}

} // namespace skitter::view
