// SPDX-License-Identifier: MIT
#pragma once

#include "paint/field_image.h"
#include "paint/field_output.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QWindow;
struct xcb_connection_t;

namespace skitter {

// The field's way to the screen on X: straight from its kept image, in shared memory, as a few
// image puts of its own. Qt's backing store would send the changed region as one put per
// rectangle, every one clipped by all of them, which costs the X server more than the copy it
// saves; unclipped puts cost it a fixed amount each, about as much as copying `put_cost_px`
// pixels, so the changed places are first gathered into a few boxes.
class FieldPutsX : public FieldOutput {
  public:
    // Nothing when the window is not on X, its pixels are not 32-bit words of 24-bit colour, or
    // the X server cannot share memory with us (MIT-SHM missing, or a display elsewhere).
    static std::unique_ptr<FieldPutsX> forWindow(const QWindow& window);
    ~FieldPutsX() override;
    FieldPutsX(const FieldPutsX&) = delete;
    FieldPutsX& operator=(const FieldPutsX&) = delete;

    // Memory for the field's image, shared with the X server.
    [[nodiscard]] FieldImage::Memory memory() override;

    // Whether `image` lies in the memory shared with the X server.
    [[nodiscard]] bool holds(const QImage& image) const override {
        return memory_ != nullptr && image.constBits() == memory_;
    }

    // Waits until the X server has taken every put sent so far.
    void waitForServer();
    // Sends the parts `boxes` (device pixels of the window, gathered first) of `image`, whose
    // pixel (0, 0) is the window's device pixel `origin`, and leaves out what lies under
    // `covered` (widgets above the field). The image must be the memory given by `memory()`.
    //
    // The next frame writes the image without waiting for the X server to have read it: a
    // round trip a frame would wake a thread of ours for its reply every frame. Should the
    // server read a box late, while the next frame is written, it may show a few pixels of that
    // frame early; every pixel that frame writes lies in one of its own boxes, sent after, so
    // the screen ends as the image is. The puts leave the widgets out: always true.
    bool put(const QImage& image, QPoint origin, const std::vector<QRect>& boxes,
             const std::vector<QRect>& covered) override;

    // What a put costs the X server, counted in pixels of copying: Xvfb in play took about
    // 0.7 µs a put and 0.7 ns a pixel (the whole field, 1.6 MB, sixty times a second, costs it
    // 1.6 % of a core; 640 puts of 7 x 7 pixels 2.7 %).
    static constexpr long put_cost_px = 1000;
    // At most this many puts a frame.
    static constexpr std::size_t box_limit = 100;
    // Boxes that cover `places` (device pixels) at little cost to the X server: places
    // gathered while a box costs less than the pixels it adds, at most `box_limit` of them, or
    // `whole` alone when that costs less.
    static std::vector<QRect> gather(std::vector<QRect> places, const QRect& whole);

  private:
    FieldPutsX(xcb_connection_t* connection, std::uint32_t window);
    bool attach(std::size_t bytes);
    void detach();

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_ = 0;
    std::uint32_t segment_ = 0;
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
    std::vector<QRect> sent_;
};

} // namespace skitter
