// SPDX-License-Identifier: MIT
#include "paint/frame_painter.h"

#include "paint/fatal.h"
#include "paint/pictures.h"

#include <QPainter>

#include <algorithm>
#include <cstddef>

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

} // namespace

FramePainter::FramePainter() {
    for (std::size_t block = 0; block < balls_.size(); ++block) {
        balls_[block] = pictures::ball(static_cast<int>(block));
        markers_[block] = pictures::marker(static_cast<int>(block));
        ball_pictures_[block] = PicturePixels::of(balls_[block]);
        marker_pictures_[block] = PicturePixels::of(markers_[block]);
    }
    player_ = pictures::player();
    wreck_ = pictures::wreck();
    player_picture_ = PicturePixels::of(player_);
    wreck_picture_ = PicturePixels::of(wreck_);
}

PicturePixels PicturePixels::of(const QImage& image) {
    return {image.constBits(), static_cast<std::size_t>(image.bytesPerLine()), image.width(),
            image.height()};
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
    balls_end_ = items_.size();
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

} // namespace skitter
