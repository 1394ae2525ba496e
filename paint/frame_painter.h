// SPDX-License-Identifier: MIT
#pragma once

#include "paint/layout.h"
#include "paint/view_areas.h"

#include <QImage>
#include <QRegion>

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <vector>

class QPainter;

namespace skitter {

struct PixelRows;
struct Edges;

// A picture's pixels in 32-bit words, taken once: QImage's accessors are calls into the library,
// and a frame at full pace copies hundreds of pictures.
struct PicturePixels {
    const uchar* bits = nullptr;
    std::size_t stride = 0; // bytes
    int width = 0;
    int height = 0;
    static PicturePixels of(const QImage& image);
};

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

    // Paints each of `boxes` (window pixels) afresh, as `paint` would: black, then everything
    // that touches it, back to front, the painter clipped to the box. Boxes may overlap; what
    // lies outside them is left as it was.
    void paintBoxes(QPainter& painter, const std::vector<QRect>& boxes, const view::Snapshot& frame,
                    qreal dpr);
    // The same into `image`, whose pixel (0, 0) is the window's device pixel `origin`.
    void paintBoxes(QImage& image, QPoint origin, const std::vector<QRect>& boxes,
                    const view::Snapshot& frame, qreal dpr);

  private:
    enum class Kind : std::uint8_t {
        ball,
        player,
        credit,
        border,
        label,
        marker,
        square,
        wreck,
        banner,
        bar
    };
    using Index = std::uint16_t;
    // One thing the window draws, where it is drawn; `index` says which of its kind.
    struct Item {
        QRect rect;
        Kind kind;
        Index index;
    };
    // Everything `frame` shows, in the order of drawing.
    void collect(const view::Snapshot& frame);
    void draw(QPainter& painter, const Item& item, const view::Snapshot& frame, qreal dpr);
    // Copies the part of `item` inside `clip` (image pixels) into `image`, at a whole-number scale.
    void copy(const PixelRows& image, const Edges& clip, QPoint origin, const Item& item,
              const view::Snapshot& frame, int scale);
    // Calls `paint` with each box and the things that lie near it, back to front. With
    // `balls_by_lattice` the balls are found on the lattice (fileByLattice), the rest by cells.
    template <typename Paint>
    void forEachBox(const std::vector<QRect>& boxes, bool balls_by_lattice, Paint&& paint);
    // Files every thing from `items_[first]` on under the cells of the window it lies near;
    // notes the place of every thing.
    void fileByCells(std::size_t first = 0);
    // Files the balls under the cells of the field they stand on, and marks the cells that
    // anything else meets; false, with nothing filed, when a ball stands off the cells.
    bool fileByLattice();
    const QImage& captionImage(const layout::LabelLook& look, const std::string& caption,
                               qreal dpr);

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
    // The captions prepareCaptions() rendered, into the cache; the banner, decoded at first use.
    void takePrepared();
    const QImage& banner();
    // The replay's bar, rendered again only when it or the scale changes.
    const QImage& barImage(const view::Bar& bar, qreal dpr);
    view::Bar bar_;
    qreal bar_dpr_ = 0;
    QImage bar_image_;
    std::map<const layout::LabelLook*, CachedCaption> caption_cache_;
    std::future<std::vector<std::pair<const layout::LabelLook*, CachedCaption>>> prepared_;
    // The fonts loaded on a thread of their own once the status row shows from pictures.
    std::future<void> fonts_loaded_;

    std::vector<Item> items_;
    std::size_t balls_end_ = 0; // items_ up to here are the balls
    // On each cell of the field: the topmost ball standing there, and whether anything other
    // than a ball meets the ball's pixels there.
    std::vector<Index> lattice_;
    std::vector<std::uint8_t> lattice_others_;
    std::vector<QRect> rest_; // the boxes the lattice alone does not paint
    // What lies near each cell of the window, cell after cell: the things near cell c are
    // cell_items_[cell_starts_[c]] up to cell_items_[cell_starts_[c + 1]], back to front.
    std::vector<std::uint32_t> cell_starts_;
    std::vector<Index> cell_items_;
    std::vector<std::uint32_t> seen_;
    std::vector<Index> near_;
    // Each thing's place, one pixel more all round, edges inclusive.
    struct Near {
        int left, top, right, bottom;
    };
    std::vector<Near> near_rects_;
    std::vector<Near> item_cells_; // the columns and rows of the cells each thing is filed under

    std::array<PicturePixels, 8> ball_pictures_{};
    std::array<PicturePixels, 8> marker_pictures_{};
    PicturePixels player_picture_;
    PicturePixels wreck_picture_;

    std::array<QImage, 8> balls_;
    std::array<QImage, 8> markers_;
    QImage player_;
    QImage wreck_;
    QImage banner_;
};

} // namespace skitter
