// SPDX-License-Identifier: MIT
#pragma once

#include "window/layout.h"
#include "window/view_areas.h"

#include <QImage>
#include <QRegion>

#include <array>
#include <future>
#include <map>
#include <string>
#include <vector>

class QPainter;

namespace skitter {

// Paints what the window shows of the game, from a snapshot, into any painter: the window's
// backing store at run time, an image in the benchmarks.
class FramePainter {
  public:
    FramePainter();

    // Paints `frame` where it meets `region` (window pixels). The painter must already be
    // clipped to `region`: everything that touches it is drawn whole, back to front, over a
    // black ground. `dpr` is the device's scale, at which the captions are rendered.
    void paint(QPainter& painter, const QRegion& region, const view::Snapshot& frame, qreal dpr);

    // Renders every caption `frame` shows, at `dpr`, and decodes the banner, on a thread of its
    // own: they are most of the first frame's time, and the window's set-up and show can go on
    // meanwhile. The next paint waits for them.
    void prepareCaptions(const view::Snapshot& frame, qreal dpr);

  private:
    void paintLabel(QPainter& painter, const layout::LabelLook& look, const std::string& caption,
                    qreal dpr);

    // Rendered captions, kept until the caption or the screen scale changes: drawing text is
    // the dearest part of a frame.
    struct CachedCaption {
        std::string caption;
        qreal dpr = 0;
        QImage image;
    };
    static CachedCaption render(const layout::LabelLook& look, const std::string& caption,
                                qreal dpr);
    std::map<const layout::LabelLook*, CachedCaption> caption_cache_;
    std::future<std::vector<std::pair<const layout::LabelLook*, CachedCaption>>> prepared_;

    std::array<QImage, 8> balls_;
    std::array<QImage, 8> markers_;
    QImage player_;
    QImage wreck_;
    QImage banner_;
};

} // namespace skitter
