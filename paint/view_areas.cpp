// SPDX-License-Identifier: MIT
#include "paint/view_areas.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace skitter::view {

using namespace layout;

namespace {

// The smallest rectangle that holds all of the rectangles, or all of the labels.
QRect around(std::initializer_list<QRect> rects) {
    QRect rect;
    for (const QRect& r : rects)
        rect |= r;
    return rect;
}
template <typename Label, std::size_t n> QRect around(const std::array<Label, n>& labels) {
    QRect rect;
    for (const Label& label : labels)
        rect |= label.look.rect;
    return rect;
}

// Each area holds everything that can be drawn in it: the field every ball, marker, player
// and wreck place inside the border, the border itself (both end points of its lines), the red
// square and the title texts.
const std::array<QRect, area_count> area_rects{
    // the title banner
    banner_rect,
    // the status row's labels
    around(status_labels_back) | around(balls_labels),
    // the border and all inside it
    QRect(QPoint(px(field_left), px(field_top)), QPoint(px(field_right), px(field_bottom))),
    // credits and "Paused!"
    around({pause.look.rect, credit_left.look.rect, credit_right.look.rect}),
    // the whole window
    QRect(0, 0, client_width_px, client_height_px),
};

constexpr std::array<Area, 4> parts{Area::banner, Area::status, Area::field, Area::bottom};

} // namespace

QRect rectOf(Area area) {
    return area_rects[static_cast<std::size_t>(area)];
}

QRegion regionOf(Areas areas) {
    if (areas.has(Area::whole)) return rectOf(Area::whole);
    QRegion region;
    for (const Area part : parts) {
        if (areas.has(part)) region += rectOf(part);
    }
    return region;
}

Areas areaOf(const QRect& rect) {
    for (const Area part : parts) {
        if (rectOf(part).contains(rect)) return Areas(part);
    }
    return Areas(Area::whole);
}

QRect lineRect(const LineSegment& line) {
    // Both end points are drawn. A slanted line's pen may stray a pixel beyond its ends.
    const QRect ends =
        QRect(QPoint(px(line.x1), px(line.y1)), QPoint(px(line.x2), px(line.y2))).normalized();
    const bool straight = ends.width() == 1 || ends.height() == 1;
    return straight ? ends : ends.adjusted(-1, -1, 1, 1);
}

const std::array<const GameLabel*, 12>& shownLabels() {
    static const std::array<const GameLabel*, 12> labels = [] {
        std::array<const GameLabel*, 12> all{};
        std::size_t k = 0;
        for (const GameLabel& l : status_labels_back)
            all[k++] = &l;
        for (const GameLabel& l : balls_labels)
            all[k++] = &l;
        for (const GameLabel* l : {&teksti, &vatxt, &vatxt2, &pause})
            all[k++] = l;
        return all;
    }();
    return labels;
}

Snapshot snapshotOf(const Frmskitter& game) {
    Snapshot s;
    s.balls = game.Imgpallo;
    s.markers = game.Imgnuoli;
    s.player = game.Imgpelaaja;
    s.wreck = game.Imgkuollut;
    s.banner = game.Imgotsikko;
    s.border = game.Line1;
    s.square = game.Line2;
    for (std::size_t k = 0; k < s.labels.size(); ++k)
        s.labels[k] = game.*(shownLabels()[k]->label);
    return s;
}

Areas changedAreas(const Snapshot& shown, const Snapshot& now) {
    Areas areas;
    const QRect field = rectOf(Area::field);
    const int left = field.left();
    const int top = field.top();
    const int right = field.right();
    const int bottom = field.bottom();
    forEachChangedPlace(shown, now, [&](const QRect& place) {
        // In play the field changes in nearly every frame: once it is marked, a place inside
        // it adds nothing. Tested in plain integers (QRect::contains is a call into the
        // library, and this runs for every ball that moved), for a place of some size.
        if (areas.has(Area::field) && place.isValid() && place.left() >= left &&
            place.top() >= top && place.right() <= right && place.bottom() <= bottom)
            return true;
        areas |= areaOf(place);
        return true;
    });
    return areas;
}

namespace {

// Collects the places of what changed in the field as spans of whole rows, until there are
// more than `field_piece_limit` of them: then the frame takes the whole field.
class FieldRows {
  public:
    FieldRows() { spans_.reserve(field_piece_limit + 2); }

    // False once there are too many pieces: the field is then taken whole.
    bool add(const QRect& place) {
        const QRect r = place & field_;
        if (r.isEmpty()) return true;
        const int first = (r.top() - field_.top()) / field_row_px;
        const int last = (r.bottom() - field_.top()) / field_row_px;
        for (int row = first; row <= last; ++row)
            spans_.push_back({row, r.left(), r.right() + 1});
        return spans_.size() <= field_piece_limit;
    }
    // Rows top to bottom, spans left to right, none touching: the banded form a region takes
    // as it stands, so nothing is merged or split on the way.
    QRegion region() {
        std::sort(spans_.begin(), spans_.end());
        std::vector<QRect> rects;
        rects.reserve(spans_.size());
        for (std::size_t k = 0; k < spans_.size();) {
            const int row = spans_[k].row;
            const int top = field_.top() + row * field_row_px;
            const int height = std::min(field_row_px, field_.bottom() + 1 - top);
            int left = spans_[k].left;
            int right = spans_[k].right;
            for (++k; k < spans_.size() && spans_[k].row == row; ++k) {
                if (spans_[k].left > right) {
                    rects.emplace_back(left, top, right - left, height);
                    left = spans_[k].left;
                }
                right = std::max(right, spans_[k].right);
            }
            rects.emplace_back(left, top, right - left, height);
        }
        QRegion region;
        region.setRects(rects.data(), static_cast<int>(rects.size()));
        return region;
    }

  private:
    struct Span {
        int row;
        int left;
        int right;
        // Row by row, left to right (a defaulted <=> here trips clang-tidy 14's nullptr check).
        friend bool operator<(const Span& a, const Span& b) {
            return std::tie(a.row, a.left, a.right) < std::tie(b.row, b.left, b.right);
        }
    };
    QRect field_ = rectOf(Area::field);
    std::vector<Span> spans_;
};

} // namespace

QRegion changedRegion(const Snapshot& shown, const Snapshot& now) {
    Areas areas;
    FieldRows rows;
    const bool few = forEachChangedPlace(shown, now, [&](const QRect& place) {
        areas |= areaOf(place);
        return rows.add(place);
    });
    // Past the limit the rest of the walk need only find the areas, which is cheaper.
    if (!few) return regionOf(changedAreas(shown, now));
    if (areas.has(Area::whole) || !areas.has(Area::field)) return regionOf(areas);
    return rows.region() + regionOf(areas.without(Areas(Area::field)));
}

} // namespace skitter::view
