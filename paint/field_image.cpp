// SPDX-License-Identifier: MIT
#include "paint/field_image.h"

#include <algorithm>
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

void FieldImage::sortByRows(int top, int bottom) {
    // Each box is painted afresh whole, so their order changes no pixel; top to bottom, the
    // writes of one box find the memory pages and cache lines of the one before, and the
    // puts' gathering finds its rows in order. A count by row: one pass, no comparisons.
    if (boxes_.size() < 2) return;
    row_starts_.assign(static_cast<std::size_t>(bottom - top) + 2, 0);
    for (const QRect& box : boxes_)
        ++row_starts_[static_cast<std::size_t>(box.top() - top) + 1];
    for (std::size_t k = 1; k < row_starts_.size(); ++k)
        row_starts_[k] += row_starts_[k - 1];
    sorted_.resize(boxes_.size());
    for (const QRect& box : boxes_)
        sorted_[row_starts_[static_cast<std::size_t>(box.top() - top)]++] = box;
    boxes_.swap(sorted_);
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
        // In plain integers: QRect's & is a call into the library, and this runs for every
        // changed place.
        const int left = field.left() - margin;
        const int top = field.top() - margin;
        const int right = field.right() + margin;
        const int bottom = field.bottom() + margin;
        view::forEachChangedPlace(shown_, now, [&](const QRect& place) {
            const int l = std::max(place.left() - margin, left);
            const int t = std::max(place.top() - margin, top);
            const int r = std::min(place.right() + margin, right);
            const int b = std::min(place.bottom() + margin, bottom);
            if (l <= r && t <= b) boxes_.emplace_back(QPoint(l, t), QPoint(r, b));
            return true;
        });
        sortByRows(top, bottom);
    }
    whole_ = false;
    shown_ = now;
    if (boxes_.empty()) return boxes_;
    painter.paintBoxes(image_, device_.topLeft(), boxes_, now, dpr);
    if (painted_whole_) boxes_.assign(1, field);
    return boxes_;
}

} // namespace skitter
