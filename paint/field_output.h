// SPDX-License-Identifier: MIT
#pragma once

#include "paint/field_image.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

namespace skitter {

// A way of the field's to the screen of its own, beside the window's backing store: the field's
// changed boxes go out from the kept image each frame, and Qt paints the field only when it
// repaints all of it (an expose, a new scale) or when the output cannot show it.
class FieldOutput {
  public:
    FieldOutput() = default;
    virtual ~FieldOutput() = default;
    FieldOutput(const FieldOutput&) = delete;
    FieldOutput& operator=(const FieldOutput&) = delete;

    // Memory for the field's image, or nothing for Qt's own.
    [[nodiscard]] virtual FieldImage::Memory memory() { return {}; }
    // Whether `image` can go out this way.
    [[nodiscard]] virtual bool holds(const QImage& image) const = 0;
    // Sends the parts `boxes` (device pixels of the window) of `image`, whose pixel (0, 0) is
    // the window's device pixel `origin`; `covered` are the widgets above the field. Returns
    // false when the output cannot show the field under those widgets: Qt paints it then.
    virtual bool put(const QImage& image, QPoint origin, const std::vector<QRect>& boxes,
                     const std::vector<QRect>& covered) = 0;
    // Qt has painted the whole field into the window's buffer, which goes to the screen next.
    virtual void paintedByQt() {}
    // Whether changes sent wait to reach the screen (no buffer was free): the next frame must
    // come even with nothing new.
    [[nodiscard]] virtual bool behind() const { return false; }
};

} // namespace skitter
