// SPDX-License-Identifier: MIT
// FramePainter's boxes: what lies near each box, found through the cells of the window, and each
// box painted afresh, clipped by a painter or, at a whole-number scale, by copies of the
// pictures' pixels into the kept field's image.
#include "paint/frame_painter.h"

#include "game/field.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace skitter {

using namespace layout;

namespace {

// Cells of the window for finding what lies near a box quickly.
constexpr int cell_px = 32;
constexpr int cell_columns = (client_width_px + cell_px - 1) / cell_px;
constexpr int cell_rows = (client_height_px + cell_px - 1) / cell_px;
constexpr int cell_count = cell_columns * cell_rows;

// The cells a rectangle of the window touches: columns and rows, both ends included.
struct Cells {
    int left, top, right, bottom;
    Cells(int l, int t, int r, int b)
        : left(std::clamp(l / cell_px, 0, cell_columns - 1)),
          top(std::clamp(t / cell_px, 0, cell_rows - 1)),
          right(std::clamp(r / cell_px, 0, cell_columns - 1)),
          bottom(std::clamp(b / cell_px, 0, cell_rows - 1)) {}
    explicit Cells(const QRect& r) : Cells(r.left(), r.top(), r.right(), r.bottom()) {}
    // Columns and rows already found.
    enum AsCells { as_cells };
    Cells(int l, int t, int r, int b, AsCells /*unused*/) : left(l), top(t), right(r), bottom(b) {}
    template <typename Each> void forEach(Each&& each) const {
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column)
                each(static_cast<std::size_t>(row) * static_cast<std::size_t>(cell_columns) +
                     static_cast<std::size_t>(column));
        }
    }
};

// The field's cells, on which the balls stand: a ball covers the ball_px × ball_px pixels at a
// cell's corner, so two balls on cells lie apart or one exactly over the other.
constexpr int lattice_left = px(field_left);
constexpr int lattice_top = px(field_top);
constexpr int lattice_px = px(grid_twips);
constexpr int lattice_columns = (px(field_right) - lattice_left) / lattice_px;
constexpr int lattice_rows = (px(field_bottom) - lattice_top) / lattice_px;
constexpr std::size_t lattice_cells = static_cast<std::size_t>(lattice_columns) * lattice_rows;
static_assert(ball_px < lattice_px && lattice_columns * lattice_px * twips_per_pixel ==
                                          static_cast<int>(field_right - field_left));

// The cell whose ball's pixels are exactly `r`, or -1.
int latticeCellOf(const QRect& r) {
    const int dx = r.left() - lattice_left;
    const int dy = r.top() - lattice_top;
    if (r.width() != ball_px || r.height() != ball_px || dx < 0 || dy < 0 || dx % lattice_px != 0 ||
        dy % lattice_px != 0)
        return -1;
    const int column = dx / lattice_px;
    const int row = dy / lattice_px;
    if (column >= lattice_columns || row >= lattice_rows) return -1;
    return row * lattice_columns + column;
}

int floorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The columns (or rows) of the cells whose balls' pixels meet pixels `from` to `to`.
std::pair<int, int> latticeSpan(int from, int to, int origin, int count) {
    return {std::max(0, floorDiv(from - origin - (ball_px - 1) + lattice_px - 1, lattice_px)),
            std::min(count - 1, floorDiv(to - origin, lattice_px))};
}

} // namespace

bool FramePainter::fileByLattice() {
    constexpr Index none = std::numeric_limits<Index>::max();
    lattice_.assign(lattice_cells, none);
    for (std::size_t k = 0; k < balls_end_; ++k) {
        const int cell = latticeCellOf(items_[k].rect);
        if (cell < 0) return false;
        // Back to front: a later ball on the same cell covers the earlier one whole.
        lattice_[static_cast<std::size_t>(cell)] = Index(k);
    }
    lattice_others_.assign(lattice_cells, 0);
    for (std::size_t k = balls_end_; k < items_.size(); ++k) {
        const QRect& r = items_[k].rect;
        const auto [left, right] = latticeSpan(r.left(), r.right(), lattice_left, lattice_columns);
        const auto [top, bottom] = latticeSpan(r.top(), r.bottom(), lattice_top, lattice_rows);
        for (int row = top; row <= bottom; ++row) {
            std::uint8_t* const cells =
                lattice_others_.data() + static_cast<std::size_t>(row) * lattice_columns;
            for (int column = left; column <= right; ++column)
                cells[column] = 1;
        }
    }
    return true;
}

void FramePainter::fileByCells(std::size_t first) {
    // A count of the things near each cell, then each thing's index in its cells' runs: one
    // pass over a few flat arrays, which stay in the cache, instead of a list a cell. A thing
    // counts as near a box one pixel beyond its edges: at a scale between whole numbers a device
    // pixel on the box's edge may hold part of it.
    const std::size_t count = items_.size();
    near_rects_.resize(count);
    item_cells_.resize(count);
    cell_starts_.assign(static_cast<std::size_t>(cell_count) + 2, 0);
    std::uint32_t* const starts = cell_starts_.data();
    // Every thing's place, the ones not filed as well: the search tests them all alike.
    for (std::size_t k = 0; k < count; ++k) {
        const QRect& r = items_[k].rect;
        near_rects_[k] = {r.left() - 1, r.top() - 1, r.right() + 1, r.bottom() + 1};
    }
    for (std::size_t k = first; k < count; ++k) {
        const Near& near = near_rects_[k];
        const Cells cells(near.left, near.top, near.right, near.bottom);
        item_cells_[k] = {cells.left, cells.top, cells.right, cells.bottom};
        cells.forEach([starts](std::size_t cell) { ++starts[cell + 2]; });
    }
    for (std::size_t c = 2; c < cell_starts_.size(); ++c)
        starts[c] += starts[c - 1];
    cell_items_.resize(cell_starts_.back());
    Index* const filed = cell_items_.data();
    // In the order of drawing, so each cell's run is back to front.
    for (std::size_t k = first; k < count; ++k) {
        const Near& c = item_cells_[k];
        const Cells cells{c.left, c.top, c.right, c.bottom, Cells::as_cells};
        cells.forEach([&](std::size_t cell) { filed[starts[cell + 1]++] = Index(k); });
    }
}

template <typename Paint>
void FramePainter::forEachBox(const std::vector<QRect>& boxes, bool balls_by_lattice,
                              Paint&& paint) {
    if (boxes.empty()) return;
    fileByCells(balls_by_lattice ? balls_end_ : 0);
    seen_.assign(items_.size(), 0);
    std::uint32_t stamp = 0;
    const Near* const rects = near_rects_.data();
    const Index* const filed = cell_items_.data();
    const std::uint32_t* const starts = cell_starts_.data();
    for (const QRect& box : boxes) {
        const int left = box.left();
        const int top = box.top();
        const int right = box.right();
        const int bottom = box.bottom();
        const auto touches = [&](Index k) {
            const Near& r = rects[k];
            return r.left <= right && left <= r.right && r.top <= bottom && top <= r.bottom;
        };
        near_.clear();
        if (balls_by_lattice) {
            // The topmost ball of each cell near the box: any under it lies under it whole.
            const auto [first_column, last_column] =
                latticeSpan(left - 1, right + 1, lattice_left, lattice_columns);
            const auto [first_row, last_row] =
                latticeSpan(top - 1, bottom + 1, lattice_top, lattice_rows);
            for (int row = first_row; row <= last_row; ++row) {
                for (int column = first_column; column <= last_column; ++column) {
                    const Index k = lattice_[static_cast<std::size_t>(row) * lattice_columns +
                                             static_cast<std::size_t>(column)];
                    if (k < balls_end_ && touches(k)) near_.push_back(k);
                }
            }
        }
        const Cells cells(box);
        if (!balls_by_lattice && cells.left == cells.right && cells.top == cells.bottom) {
            // The box in one cell, as a ball's place mostly is: its run, already in order.
            const std::size_t cell =
                static_cast<std::size_t>(cells.top) * static_cast<std::size_t>(cell_columns) +
                static_cast<std::size_t>(cells.left);
            for (std::uint32_t e = starts[cell]; e < starts[cell + 1]; ++e) {
                if (touches(filed[e])) near_.push_back(filed[e]);
            }
        } else {
            ++stamp;
            cells.forEach([&](std::size_t cell) {
                for (std::uint32_t e = starts[cell]; e < starts[cell + 1]; ++e) {
                    const Index k = filed[e];
                    if (seen_[k] == stamp) continue;
                    seen_[k] = stamp;
                    if (touches(k)) near_.push_back(k);
                }
            });
            // Back to front; a few things, mostly in order already.
            for (std::size_t i = 1; i < near_.size(); ++i) {
                const Index k = near_[i];
                std::size_t j = i;
                for (; j > 0 && near_[j - 1] > k; --j)
                    near_[j] = near_[j - 1];
                near_[j] = k;
            }
        }
        paint(box, near_);
    }
}

void FramePainter::paintBoxes(QPainter& painter, const std::vector<QRect>& boxes,
                              const view::Snapshot& frame, qreal dpr) {
    takePrepared();
    collect(frame);
    forEachBox(boxes, false, [&](const QRect& box, const std::vector<Index>& near) {
        painter.setClipRect(box);
        painter.fillRect(box, Qt::black);
        for (const Index k : near)
            draw(painter, items_[k], frame, dpr);
    });
    painter.setClipping(false);
}

// An image's pixels, taken once: QImage::scanLine() checks for a shared copy at every call.
struct PixelRows {
    uchar* bits;
    std::size_t stride;
    [[nodiscard]] QRgb* row(int y) const {
        return reinterpret_cast<QRgb*>(bits + stride * static_cast<std::size_t>(y));
    }
};

// A rectangle's edges, both inclusive, in plain integers: Qt's rectangle operators are calls
// into the library, and these run for every thing in every box of a frame.
struct Edges {
    int left, top, right, bottom;
    [[nodiscard]] bool empty() const { return left > right || top > bottom; }
};

namespace {

Edges edgesOf(const QRect& r) {
    return {r.left(), r.top(), r.right(), r.bottom()};
}

// Always inline, as the compiler did not on its own: called for every box and every thing in it.
[[gnu::always_inline]] inline Edges operator&(const Edges& a, const Edges& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// `r` blown up to `scale` and moved by -`origin`.
[[gnu::always_inline]] inline Edges scaled(const QRect& r, int scale, QPoint origin) {
    const int left = r.left() * scale - origin.x();
    const int top = r.top() * scale - origin.y();
    return {left, top, left + r.width() * scale - 1, top + r.height() * scale - 1};
}

// Copies `source`, each pixel blown up to `scale` × `scale`, with its corner at `at`, into the
// part `clip` of `target`; all three in the target's pixels.
void copyScaled(const PixelRows& target, const Edges& clip, const PicturePixels& source, QPoint at,
                int scale) {
    const Edges area = Edges{at.x(), at.y(), at.x() + source.width * scale - 1,
                             at.y() + source.height * scale - 1} &
                       clip;
    if (area.empty()) return;
    const int columns = area.right - area.left + 1;
    const auto width = static_cast<std::size_t>(columns);
    const uchar* const bits = source.bits;
    const std::size_t stride = source.stride;
    if (scale == 1) {
        // A plain copy of the picture's rows, as a ball at a whole-number scale is.
        const uchar* from = bits + stride * static_cast<std::size_t>(area.top - at.y()) +
                            sizeof(QRgb) * static_cast<std::size_t>(area.left - at.x());
        if (width == static_cast<std::size_t>(ball_px)) {
            // A whole ball's row, of a size known here, copied in place rather than by a call.
            for (int y = area.top; y <= area.bottom; ++y, from += stride)
                std::memcpy(target.row(y) + area.left, from, sizeof(QRgb) * ball_px);
            return;
        }
        for (int y = area.top; y <= area.bottom; ++y, from += stride)
            std::copy_n(reinterpret_cast<const QRgb*>(from), width, target.row(y) + area.left);
        return;
    }
    for (int y = area.top; y <= area.bottom; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(
            bits + stride * static_cast<std::size_t>((y - at.y()) / scale));
        QRgb* to = target.row(y) + area.left;
        for (int x = area.left; x <= area.right; ++x)
            *to++ = from[(x - at.x()) / scale];
    }
}

void fill(const PixelRows& target, const Edges& area, QRgb colour) {
    if (area.empty()) return;
    const int columns = area.right - area.left + 1;
    const auto width = static_cast<std::size_t>(columns);
    if (width == static_cast<std::size_t>(ball_px)) {
        // A ball's old place at scale 1: each row in two wide stores, not seven, so that more
        // rows wait on memory at once.
        std::array<QRgb, ball_px> row;
        row.fill(colour);
        for (int y = area.top; y <= area.bottom; ++y)
            std::memcpy(target.row(y) + area.left, row.data(), sizeof row);
        return;
    }
    for (int y = area.top; y <= area.bottom; ++y)
        std::fill_n(target.row(y) + area.left, width, colour);
}

// Asks for the memory of each box's rows ahead of the writes, to be written: a frame 16.7 ms
// after the last finds them out of the cache, or shared with the X server, which read them for
// the last put, and a write that misses holds up the ones after it, so the misses would come
// one after another; asked for together, they overlap. PREFETCHW is a no-op on an x86-64 that
// lacks it.
#if defined(__x86_64__)
__attribute__((target("prfchw")))
#endif
void prefetch(const QImage& image, QPoint origin, const std::vector<QRect>& boxes, int scale) {
    const Edges bounds{0, 0, image.width() - 1, image.height() - 1};
    const PixelRows pixels{const_cast<uchar*>(image.constBits()),
                           static_cast<std::size_t>(image.bytesPerLine())};
    for (const QRect& box : boxes) {
        const Edges area = scaled(box, scale, origin) & bounds;
        if (area.empty()) continue;
        for (int y = area.top; y <= area.bottom; ++y) {
            QRgb* const row = pixels.row(y);
            const auto first = reinterpret_cast<std::uintptr_t>(row + area.left);
            const auto last = reinterpret_cast<std::uintptr_t>(row + area.right);
            __builtin_prefetch(row + area.left, 1);
            // A second cache line only where the row reaches into one.
            if ((first ^ last) >= 64) __builtin_prefetch(row + area.right, 1);
        }
    }
}

} // namespace

void FramePainter::copy(const PixelRows& image, const Edges& clip, QPoint origin, const Item& item,
                        const view::Snapshot& frame, int scale) {
    const auto picture = [&](const PicturePixels& source) {
        copyScaled(image, clip, source, item.rect.topLeft() * scale - origin, scale);
    };
    const auto caption = [&](const LabelLook& look, const std::string& text) {
        copyScaled(image, clip, PicturePixels::of(captionImage(look, text, scale)),
                   look.rect.topLeft() * scale - origin, 1);
    };
    const auto line = [&](const LineSegment& l, const QColor& colour) {
        const QRect r = view::lineRect(l);
        fill(image, scaled(r, scale, origin) & clip, colour.rgb());
    };
    switch (item.kind) {
    case Kind::ball:
        picture(ball_pictures_[item.index / balls_per_colour]);
        break;
    case Kind::player:
        picture(player_picture_);
        break;
    case Kind::marker:
        picture(marker_pictures_[item.index]);
        break;
    case Kind::wreck:
        picture(wreck_picture_);
        break;
    case Kind::banner:
        copyScaled(image, clip, PicturePixels::of(banner()), banner_rect.topLeft() * scale - origin,
                   scale);
        break;
    case Kind::bar:
        // Rendered at the device's scale already.
        copyScaled(image, clip, PicturePixels::of(barImage(frame.bar, scale)),
                   item.rect.topLeft() * scale - origin, 1);
        break;
    case Kind::credit: {
        const CreditLabel& credit = item.index == 0 ? credit_left : credit_right;
        caption(credit.look, credit.text);
        break;
    }
    case Kind::label:
        caption(view::shownLabels()[item.index]->look, frame.labels[item.index].caption);
        break;
    case Kind::border:
        line(frame.border[item.index], yellow);
        break;
    case Kind::square:
        line(frame.square[item.index], red);
        break;
    }
}

void FramePainter::paintBoxes(QImage& image, QPoint origin, const std::vector<QRect>& boxes,
                              const view::Snapshot& frame, qreal dpr) {
    const auto straight = [](const Item& item) {
        return (item.kind != Kind::border && item.kind != Kind::square) || item.rect.width() == 1 ||
               item.rect.height() == 1;
    };
    const bool whole = dpr == std::floor(dpr) && image.format() == QImage::Format_RGB32;
    if (whole) prefetch(image, origin, boxes, static_cast<int>(dpr));
    takePrepared();
    collect(frame);
    if (!whole || !std::all_of(items_.begin(), items_.end(), straight)) {
        // A scale between whole numbers, or a slanted line: drawn, clipped to each box.
        QPainter painter(&image);
        painter.translate(-QPointF(origin) / dpr);
        paintBoxes(painter, boxes, frame, dpr);
        return;
    }
    // At a whole-number scale the pictures' pixels are copied as the painter would draw them
    // (every picture opaque, each pixel a square of the scale), which costs far less for many
    // small boxes than clipping a painter to each.
    const int scale = static_cast<int>(dpr);
    const Edges bounds{0, 0, image.width() - 1, image.height() - 1};
    const PixelRows pixels{image.bits(), static_cast<std::size_t>(image.bytesPerLine())};
    const auto paintBox = [&](const QRect& box, const std::vector<Index>& near) {
        const Edges clip = scaled(box, scale, origin) & bounds;
        if (clip.empty()) return;
        // Everything is drawn opaque over its whole rectangle: what lies under the topmost thing
        // that covers the box is covered, and so is the black ground. A ball's new place is
        // covered by the ball itself.
        const Edges b = edgesOf(box);
        const auto covers = [&b](const QRect& r) {
            return r.left() <= b.left && r.top() <= b.top && r.right() >= b.right &&
                   r.bottom() >= b.bottom && !r.isEmpty();
        };
        auto first = near.end();
        while (first != near.begin() && !covers(items_[*std::prev(first)].rect))
            --first;
        if (first == near.begin()) {
            fill(pixels, clip, qRgb(0, 0, 0));
        } else {
            --first;
        }
        for (auto k = first; k != near.end(); ++k)
            copy(pixels, clip, origin, items_[*k], frame, scale);
    };
    if (!fileByLattice()) {
        forEachBox(boxes, false, paintBox);
        return;
    }
    // Every ball stands on a cell of the field. A box that is one cell's ball place, which
    // nothing else meets, shows that cell's topmost ball or the black ground: most of a frame
    // at full pace, with no search. The other boxes find what lies near them.
    rest_.clear();
    for (const QRect& box : boxes) {
        const int cell = latticeCellOf(box);
        if (cell < 0 || lattice_others_[static_cast<std::size_t>(cell)] != 0) {
            rest_.push_back(box);
            continue;
        }
        const Edges clip = scaled(box, scale, origin) & bounds;
        if (clip.empty()) continue;
        const Index k = lattice_[static_cast<std::size_t>(cell)];
        if (k < balls_end_) {
            copy(pixels, clip, origin, items_[k], frame, scale);
        } else {
            fill(pixels, clip, qRgb(0, 0, 0));
        }
    }
    forEachBox(rest_, true, paintBox);
}

} // namespace skitter
