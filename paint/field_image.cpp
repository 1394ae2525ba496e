// SPDX-License-Identifier: MIT
#include "paint/field_image.h"

#include <cmath>
#include <utility>

namespace skitter {

void FieldImage::setMemory(Memory memory) {
    memory_ = std::move(memory);
    image_ = QImage();
    whole_ = true;
}

QRect FieldImage::deviceRectOf(const QRect& rect, qreal dpr) {
    // At a whole-number scale in plain integers: this runs for every changed place of a frame.
    if (dpr == std::floor(dpr) && dpr >= 1) {
        const int scale = static_cast<int>(dpr);
        return {rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale};
    }
    return QRectF(QPointF(rect.topLeft()) * dpr, QSizeF(rect.size()) * dpr).toAlignedRect();
}

void FieldImage::allocate(qreal dpr) {
    dpr_ = dpr;
    device_ = deviceRectOf(view::rectOf(view::Area::field), dpr);
    const auto bytesPerLine = static_cast<qsizetype>(device_.width()) * 4;
    uchar* const data = memory_ ? memory_(static_cast<std::size_t>(bytesPerLine) *
                                          static_cast<std::size_t>(device_.height()))
                                : nullptr;
    if (data != nullptr) {
        image_ =
            QImage(data, device_.width(), device_.height(), bytesPerLine, QImage::Format_RGB32);
    } else {
        // No memory given, or none to be had there: Qt's own.
        image_ = QImage(device_.size(), QImage::Format_RGB32);
    }
    image_.setDevicePixelRatio(dpr);
}

const std::vector<QRect>& FieldImage::follow(FramePainter& painter, const view::Snapshot& now,
                                             qreal dpr) {
    const QRect field = view::rectOf(view::Area::field);
    if (image_.isNull() || dpr != dpr_) {
        allocate(dpr);
        whole_ = true;
    }
    boxes_.clear();
    painted_whole_ = whole_;
    if (whole_) {
        // One pixel more all round: at a scale between whole numbers the image's edge pixels
        // reach a little beyond the field.
        boxes_.push_back(field.adjusted(-1, -1, 1, 1));
    } else {
        // At a scale between whole numbers a device pixel on a place's edge may hold part of
        // the thing: one pixel more all round takes it in.
        const int margin = dpr == std::floor(dpr) ? 0 : 1;
        const QRect bounds = field.adjusted(-margin, -margin, margin, margin);
        view::forEachChangedPlace(shown_, now, [&](const QRect& place) {
            const QRect box = place.adjusted(-margin, -margin, margin, margin) & bounds;
            if (!box.isEmpty()) boxes_.push_back(box);
            return true;
        });
    }
    whole_ = false;
    shown_ = now;
    if (boxes_.empty()) return boxes_;
    painter.paintBoxes(image_, device_.topLeft(), boxes_, now, dpr);
    if (painted_whole_) boxes_.assign(1, field);
    return boxes_;
}

} // namespace skitter
