// SPDX-License-Identifier: MIT
#include "paint/frame_painter.h"

#include "paint/fatal.h"
#include "paint/pictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace skitter {

using namespace layout;

namespace {

// The part of the window a frame repaints, for a quick test of whether a thing needs drawing
// at all. A region of many pieces is taken as its bounding rectangle.
class Damage {
  public:
    explicit Damage(const QRegion& region) {
        if (region.rectCount() > static_cast<int>(rects_.size())) {
            rects_[0] = region.boundingRect();
            count_ = 1;
            return;
        }
        for (const QRect& r : region)
            rects_[count_++] = r;
    }
    [[nodiscard]] bool touches(const QRect& r) const {
        return std::any_of(rects_.begin(), rects_.begin() + static_cast<std::ptrdiff_t>(count_),
                           [&r](const QRect& d) { return d.intersects(r); });
    }

  private:
    std::array<QRect, 8> rects_{};
    std::size_t count_ = 0;
};

void drawLine(QPainter& painter, const LineSegment& line, const QColor& colour) {
    // One pixel wide, both end points included, so the corners of a frame close.
    const QPoint a(px(line.x1), px(line.y1));
    const QPoint b(px(line.x2), px(line.y2));
    if (a.x() == b.x() || a.y() == b.y()) {
        painter.fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                         colour);
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.drawLine(a, b);
}

// Where a label's model sits in a snapshot.
std::size_t indexOf(const GameLabel& label) {
    const auto& all = view::shownLabels();
    return static_cast<std::size_t>(std::find(all.begin(), all.end(), &label) - all.begin());
}

// Cells of the window for finding what lies near a box quickly.
constexpr int cell_px = 32;
constexpr int cell_columns = (client_width_px + cell_px - 1) / cell_px;
constexpr int cell_rows = (client_height_px + cell_px - 1) / cell_px;
constexpr int cell_count = cell_columns * cell_rows;

// The cells a rectangle of the window touches: columns and rows, both ends included.
struct Cells {
    int left, top, right, bottom;
    explicit Cells(const QRect& r)
        : left(std::clamp(r.left() / cell_px, 0, cell_columns - 1)),
          top(std::clamp(r.top() / cell_px, 0, cell_rows - 1)),
          right(std::clamp(r.right() / cell_px, 0, cell_columns - 1)),
          bottom(std::clamp(r.bottom() / cell_px, 0, cell_rows - 1)) {}
    template <typename Each> void forEach(Each&& each) const {
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column)
                each(static_cast<std::size_t>(row) * static_cast<std::size_t>(cell_columns) +
                     static_cast<std::size_t>(column));
        }
    }
};

} // namespace

FramePainter::FramePainter() : buckets_(static_cast<std::size_t>(cell_count)) {
    for (std::size_t block = 0; block < balls_.size(); ++block) {
        balls_[block] = pictures::ball(static_cast<int>(block));
        markers_[block] = pictures::marker(static_cast<int>(block));
    }
    player_ = pictures::player();
    wreck_ = pictures::wreck();
}

const QImage& FramePainter::banner() {
    // Decoded at its first use, or by prepareCaptions() beforehand. In 32-bit pixels, which
    // the copy at whole-number scales reads.
    if (banner_.isNull()) {
        try {
            banner_ = pictures::banner().convertToFormat(QImage::Format_RGB32);
        } catch (const PictureError& error) {
            fatal(QString::fromStdString(error.what()));
        }
    }
    return banner_;
}

void FramePainter::collect(const view::Snapshot& frame) {
    // Back to front; a higher ball index covers a lower one.
    items_.clear();
    const auto sprite = [this](const Sprite& s, Kind kind, std::size_t index, int size) {
        if (s.visible)
            items_.push_back({view::spriteRect(s, size), kind, static_cast<Index>(index)});
    };
    const auto label = [&](const GameLabel& l) {
        const std::size_t k = indexOf(l);
        if (frame.labels[k].visible) items_.push_back({l.look.rect, Kind::label, Index(k)});
    };
    const auto lines = [this](const std::array<LineSegment, 4>& all, Kind kind) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (all[k].visible) items_.push_back({view::lineRect(all[k]), kind, Index(k)});
        }
    };
    for (std::size_t b = 0; b < frame.balls.size(); ++b)
        sprite(frame.balls[b], Kind::ball, b, ball_px);
    sprite(frame.player, Kind::player, 0, figure_px);
    items_.push_back({credit_left.look.rect, Kind::credit, 0});
    items_.push_back({credit_right.look.rect, Kind::credit, 1});
    lines(frame.border, Kind::border);
    for (const GameLabel& l : status_labels_back)
        label(l);
    for (std::size_t k = 0; k < frame.markers.size(); ++k)
        sprite(frame.markers[k], Kind::marker, k, marker_px);
    label(teksti);
    lines(frame.square, Kind::square);
    label(vatxt);
    sprite(frame.wreck, Kind::wreck, 0, figure_px);
    label(vatxt2);
    label(pause);
    for (const GameLabel& l : balls_labels)
        label(l);
    // The banner is drawn at its own place whatever the sprite's edges say.
    if (frame.banner.visible) items_.push_back({banner_rect, Kind::banner, 0});
    // A replay's bar lies over all of the game.
    if (frame.bar.shown) items_.push_back({view::barRect(frame.bar), Kind::bar, 0});
}

const QImage& FramePainter::barImage(const view::Bar& bar, qreal dpr) {
    if (bar_image_.isNull() || bar_dpr_ != dpr || bar_ != bar) {
        bar_image_ = view::renderBar(bar, dpr);
        bar_ = bar;
        bar_dpr_ = dpr;
    }
    return bar_image_;
}

void FramePainter::draw(QPainter& painter, const Item& item, const view::Snapshot& frame,
                        qreal dpr) {
    switch (item.kind) {
    case Kind::ball:
        painter.drawImage(item.rect.topLeft(), balls_[item.index / balls_per_colour]);
        break;
    case Kind::player:
        painter.drawImage(item.rect.topLeft(), player_);
        break;
    case Kind::marker:
        painter.drawImage(item.rect.topLeft(), markers_[item.index]);
        break;
    case Kind::wreck:
        painter.drawImage(item.rect.topLeft(), wreck_);
        break;
    case Kind::banner:
        painter.drawImage(banner_rect.topLeft(), banner());
        break;
    case Kind::bar:
        painter.drawImage(item.rect.topLeft(), barImage(frame.bar, dpr));
        break;
    case Kind::credit: {
        // By address: the caption cache knows a label by its look's address.
        const CreditLabel& credit = item.index == 0 ? credit_left : credit_right;
        paintLabel(painter, credit.look, credit.text, dpr);
        break;
    }
    case Kind::label:
        paintLabel(painter, view::shownLabels()[item.index]->look, frame.labels[item.index].caption,
                   dpr);
        break;
    case Kind::border:
        drawLine(painter, frame.border[item.index], yellow);
        break;
    case Kind::square:
        drawLine(painter, frame.square[item.index], red);
        break;
    }
}

void FramePainter::paint(QPainter& painter, const QRegion& region, const view::Snapshot& frame,
                         qreal dpr) {
    takePrepared();
    const Damage damage(region);
    // The painter is clipped to the region, in device pixels: filling all of it blackens every
    // pixel at any scale, and only what touches it is drawn at all.
    painter.fillRect(region.boundingRect(), Qt::black);
    collect(frame);
    for (const Item& item : items_) {
        if (damage.touches(item.rect)) draw(painter, item, frame, dpr);
    }
}

template <typename Paint>
void FramePainter::forEachBox(const std::vector<QRect>& boxes, Paint&& paint) {
    // What lies near each row of the window. A thing counts as touching a box one pixel
    // beyond its edges: at a scale between whole numbers a device pixel on the box's edge may
    // hold part of it.
    for (auto& bucket : buckets_)
        bucket.clear();
    near_rects_.resize(items_.size());
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const QRect near = items_[k].rect.adjusted(-1, -1, 1, 1);
        near_rects_[k] = near;
        Cells(near).forEach([&](std::size_t cell) { buckets_[cell].push_back(Index(k)); });
    }
    seen_.assign(items_.size(), 0);
    std::uint32_t stamp = 0;
    for (const QRect& box : boxes) {
        ++stamp;
        near_.clear();
        Cells(box).forEach([&](std::size_t cell) {
            for (const Index k : buckets_[cell]) {
                if (seen_[k] == stamp) continue;
                seen_[k] = stamp;
                const QRect& r = near_rects_[k];
                // QRect::intersects, spelt out: it is called for every thing near every box.
                if (r.left() <= box.right() && box.left() <= r.right() && r.top() <= box.bottom() &&
                    box.top() <= r.bottom())
                    near_.push_back(k);
            }
        });
        // Back to front.
        std::sort(near_.begin(), near_.end());
        paint(box, near_);
    }
}

void FramePainter::paintBoxes(QPainter& painter, const std::vector<QRect>& boxes,
                              const view::Snapshot& frame, qreal dpr) {
    takePrepared();
    collect(frame);
    forEachBox(boxes, [&](const QRect& box, const std::vector<Index>& near) {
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

Edges operator&(const Edges& a, const Edges& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// `r` blown up to `scale` and moved by -`origin`.
Edges scaled(const QRect& r, int scale, QPoint origin) {
    const int left = r.left() * scale - origin.x();
    const int top = r.top() * scale - origin.y();
    return {left, top, left + r.width() * scale - 1, top + r.height() * scale - 1};
}

// Copies `source`, each pixel blown up to `scale` × `scale`, with its corner at `at`, into the
// part `clip` of `target`; all three in the target's pixels.
void copyScaled(const PixelRows& target, const Edges& clip, const QImage& source, QPoint at,
                int scale) {
    const Edges area = Edges{at.x(), at.y(), at.x() + source.width() * scale - 1,
                             at.y() + source.height() * scale - 1} &
                       clip;
    if (area.empty()) return;
    const int columns = area.right - area.left + 1;
    const auto width = static_cast<std::size_t>(columns);
    const uchar* const bits = source.constBits();
    const auto stride = static_cast<std::size_t>(source.bytesPerLine());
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
    for (int y = area.top; y <= area.bottom; ++y)
        std::fill_n(target.row(y) + area.left, width, colour);
}

} // namespace

void FramePainter::copy(const PixelRows& image, const Edges& clip, QPoint origin, const Item& item,
                        const view::Snapshot& frame, int scale) {
    const auto picture = [&](const QImage& source) {
        copyScaled(image, clip, source, item.rect.topLeft() * scale - origin, scale);
    };
    const auto caption = [&](const LabelLook& look, const std::string& text) {
        copyScaled(image, clip, captionImage(look, text, scale),
                   look.rect.topLeft() * scale - origin, 1);
    };
    const auto line = [&](const LineSegment& l, const QColor& colour) {
        const QRect r = view::lineRect(l);
        fill(image, scaled(r, scale, origin) & clip, colour.rgb());
    };
    switch (item.kind) {
    case Kind::ball:
        picture(balls_[item.index / balls_per_colour]);
        break;
    case Kind::player:
        picture(player_);
        break;
    case Kind::marker:
        picture(markers_[item.index]);
        break;
    case Kind::wreck:
        picture(wreck_);
        break;
    case Kind::banner:
        copyScaled(image, clip, banner(), banner_rect.topLeft() * scale - origin, scale);
        break;
    case Kind::bar:
        // Rendered at the device's scale already.
        copyScaled(image, clip, barImage(frame.bar, scale), item.rect.topLeft() * scale - origin,
                   1);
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
    takePrepared();
    collect(frame);
    if (dpr != std::floor(dpr) || image.format() != QImage::Format_RGB32 ||
        !std::all_of(items_.begin(), items_.end(), straight)) {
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
    forEachBox(boxes, [&](const QRect& box, const std::vector<Index>& near) {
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
    });
}

} // namespace skitter
