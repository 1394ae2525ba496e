// SPDX-License-Identifier: MIT
#include "window/frame_painter.h"

#include "window/fonts.h"
#include "window/pictures.h"

#include <QPainter>

#include <algorithm>
#include <cstddef>

namespace skitter {

using namespace layout;

namespace {

Qt::Alignment alignmentOf(Align align) {
    switch (align) {
    case Align::left:
        return Qt::AlignLeft | Qt::AlignTop;
    case Align::right:
        return Qt::AlignRight | Qt::AlignTop;
    case Align::centre:
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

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

void paintSprite(QPainter& painter, const Damage& damage, const Sprite& sprite,
                 const QImage& picture) {
    if (!sprite.visible) return;
    const QRect place = view::spriteRect(sprite, picture.width());
    if (damage.touches(place)) painter.drawImage(place.topLeft(), picture);
}

void paintLine(QPainter& painter, const Damage& damage, const LineSegment& line,
               const QColor& colour) {
    if (!line.visible || !damage.touches(view::lineRect(line))) return;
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
    }
    player_ = pictures::player();
    wreck_ = pictures::wreck();
}

void FramePainter::paint(QPainter& painter, const QRegion& region, const view::Snapshot& frame,
                         qreal dpr) {
    if (prepared_.valid()) {
        for (auto& [look, rendered] : prepared_.get())
            caption_cache_[look] = std::move(rendered);
    }
    const Damage damage(region);
    // The painter is clipped to the region, in device pixels: filling all of it blackens every
    // pixel at any scale, and only what touches it is drawn at all.
    painter.fillRect(region.boundingRect(), Qt::black);
    const auto label = [&](const GameLabel& l) {
        const Label& model = frame.labels[indexOf(l)];
        if (model.visible && damage.touches(l.look.rect))
            paintLabel(painter, l.look, model.caption, dpr);
    };

    // Back to front; a higher ball index covers a lower one.
    for (std::size_t b = 0; b < frame.balls.size(); ++b) {
        paintSprite(painter, damage, frame.balls[b], balls_[b / balls_per_colour]);
    }
    paintSprite(painter, damage, frame.player, player_);
    // By address: the caption cache knows a label by its look's address.
    for (const CreditLabel* credit : {&credit_left, &credit_right}) {
        if (damage.touches(credit->look.rect)) paintLabel(painter, credit->look, credit->text, dpr);
    }
    for (const LineSegment& wall : frame.border)
        paintLine(painter, damage, wall, yellow);
    for (const GameLabel& l : status_labels_back)
        label(l);
    for (std::size_t k = 0; k < frame.markers.size(); ++k)
        paintSprite(painter, damage, frame.markers[k], markers_[k]);
    label(teksti);
    for (const LineSegment& side : frame.square)
        paintLine(painter, damage, side, red);
    label(vatxt);
    paintSprite(painter, damage, frame.wreck, wreck_);
    label(vatxt2);
    label(pause);
    for (const GameLabel& l : balls_labels)
        label(l);
    if (frame.banner.visible && damage.touches(banner_rect)) {
        // Decoded at its first use, or by prepareCaptions() beforehand.
        if (banner_.isNull()) banner_ = pictures::banner();
        painter.drawImage(banner_rect.topLeft(), banner_);
    }
}

void FramePainter::prepareCaptions(const view::Snapshot& frame, qreal dpr) {
    std::vector<std::pair<const LabelLook*, std::string>> wanted;
    const auto& labels = view::shownLabels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (frame.labels[k].visible) wanted.emplace_back(&labels[k]->look, frame.labels[k].caption);
    }
    for (const CreditLabel* credit : {&credit_left, &credit_right})
        wanted.emplace_back(&credit->look, credit->text);
    // Text may be drawn into images on any thread where fonts come from fontconfig, as on every
    // platform of this desktop; pictures may be decoded on any.
    prepared_ = std::async(std::launch::async, [wanted = std::move(wanted), dpr] {
        // The banner's picture too: decoding it and loading Qt's image format plugins take
        // another 2 to 3 ms (measured).
        pictures::banner();
        std::vector<std::pair<const LabelLook*, CachedCaption>> rendered;
        rendered.reserve(wanted.size());
        for (const auto& [look, caption] : wanted)
            rendered.emplace_back(look, render(*look, caption, dpr));
        return rendered;
    });
}

FramePainter::CachedCaption FramePainter::render(const LabelLook& look, const std::string& caption,
                                                 qreal dpr) {
    // Opaque: the label's box is filled black, its caption drawn at the screen's own scale.
    CachedCaption rendered{caption, dpr, QImage(look.rect.size() * dpr, QImage::Format_RGB32)};
    rendered.image.setDevicePixelRatio(dpr);
    rendered.image.fill(Qt::black);
    QPainter text(&rendered.image);
    text.setFont(fonts::forFace(look.face));
    text.setPen(look.colour);
    text.drawText(QRect(QPoint(0, 0), look.rect.size()), static_cast<int>(alignmentOf(look.align)),
                  QString::fromStdString(caption));
    return rendered;
}

void FramePainter::paintLabel(QPainter& painter, const LabelLook& look, const std::string& caption,
                              qreal dpr) {
    CachedCaption& cached = caption_cache_[&look];
    if (cached.image.isNull() || cached.caption != caption || cached.dpr != dpr)
        cached = render(look, caption, dpr);
    painter.drawImage(look.rect.topLeft(), cached.image);
}

} // namespace skitter
