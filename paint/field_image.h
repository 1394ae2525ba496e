// SPDX-License-Identifier: MIT
#pragma once

#include "paint/frame_painter.h"
#include "paint/view_areas.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace skitter {

// The field's pixels, kept from frame to frame. A frame erases the old places of what changed
// and draws the new ones, and leaves every other pixel as it was; only the first frame or a new
// scale paints all of it (an expose is painted from it). It always holds what a full repaint of
// the field would give.
class FieldImage {
  public:
    // Where the image's memory comes from; by default, Qt's own. The X puts give a
    // shared-memory segment, which must stay valid until the next call or the image's end.
    using Memory = std::function<uchar*(std::size_t bytes)>;
    void setMemory(Memory memory);

    // Brings the image to `now`, at scale `dpr`. Returns the boxes it repainted, in window
    // pixels: the places of what changed, or the whole field.
    const std::vector<QRect>& follow(FramePainter& painter, const view::Snapshot& now, qreal dpr);
    // Whether the image holds a field painted at scale `dpr`.
    [[nodiscard]] bool current(qreal dpr) const { return !image_.isNull() && dpr == dpr_; }
    // Whether the last `follow` painted the whole field.
    [[nodiscard]] bool paintedWhole() const { return painted_whole_; }

    // The field in device pixels: the image's top-left sits at `origin()` of the window.
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QPoint origin() const { return device_.topLeft(); }
    [[nodiscard]] QRect deviceRect() const { return device_; }
    [[nodiscard]] qreal scale() const { return dpr_; }

    // The device pixels of the window that a thing drawn in `rect` (window pixels) can touch.
    static QRect deviceRectOf(const QRect& rect, qreal dpr);

  private:
    void allocate(qreal dpr);
    // Puts the boxes in order of their top rows, which lie from `top` to `bottom`.
    void sortByRows(int top, int bottom);

    Memory memory_;
    QImage image_;
    QRect device_;
    qreal dpr_ = 0;
    bool whole_ = true;
    bool painted_whole_ = false;
    view::Snapshot shown_;
    std::vector<QRect> boxes_;
    std::vector<QRect> sorted_;
    std::vector<std::uint32_t> row_starts_;
};

} // namespace skitter
