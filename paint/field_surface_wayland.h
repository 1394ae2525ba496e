// SPDX-License-Identifier: MIT
#pragma once

#include "paint/field_output.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class QWindow;

namespace skitter {

// What the set-up of the field's subsurface looks for, for tests: a compositor without
// subsurfaces is one whose wl_subcompositor is left unseen.
struct FieldSurfaceSetUp {
    bool see_subcompositor = true;
};

// The field's way to the screen on Wayland: a subsurface of the window's surface with shared
// memory of its own, into which each frame copies only the changed boxes. Qt's wl_shm
// backing store would copy the whole window into a fresh buffer every frame, since the
// compositor holds the last one.
//
// The subsurface lies above the window and takes no input, so clicks and the wheel on the field
// reach the window beneath. A control over the field would be hidden under it: then the
// subsurface goes (in step with the window's next commit, which shows Qt's paint of the field)
// and comes back with a whole buffer once the field is clear.
class FieldSurfaceWayland : public FieldOutput {
  public:
    using SetUp = FieldSurfaceSetUp;
    // Nothing when the window is not on Wayland or the field cannot go there; `why` then says
    // why in a few words, or stays empty when the window is not on Wayland. `field` is the
    // field in device pixels of the window.
    static std::unique_ptr<FieldSurfaceWayland> forWindow(const QWindow& window, QRect field,
                                                          std::string& why, SetUp setUp = {});
    ~FieldSurfaceWayland() override;
    FieldSurfaceWayland(const FieldSurfaceWayland&) = delete;
    FieldSurfaceWayland& operator=(const FieldSurfaceWayland&) = delete;

    // Whether this still fits the window: its surface and scale, and the field at `field`.
    [[nodiscard]] bool fits(const QWindow& window, QRect field) const;

    [[nodiscard]] bool holds(const QImage& image) const override;
    bool put(const QImage& image, QPoint origin, const std::vector<QRect>& boxes,
             const std::vector<QRect>& covered) override;
    void paintedByQt() override;
    [[nodiscard]] bool behind() const override;

    // Whether the subsurface shows a buffer, and a copy of the one it was last given (null when
    // it shows none): what the compositor puts over the window's field.
    [[nodiscard]] bool mapped() const;
    [[nodiscard]] QImage shown() const;

    // Buffers kept. One, which a frame writes in place when the compositor still holds it (as
    // weston's pixman renderer does until the next commit), as the X puts do: the compositor
    // may show a few pixels of that frame early, and every pixel the frame writes lies in its
    // own damage, committed after, so the screen ends as the image is. Against two buffers
    // that take turns (measured side by side, full pace on weston): the game 2.84 -> 1.60 %
    // of a core, 365 -> 70 context switches a second (no buffer release to read each frame),
    // 1.6 MB less. Where none is free the shown one takes the changes, whatever the count.
    static constexpr std::size_t buffer_count = 1;
    // At most this many boxes are kept as what a buffer misses; past that, all of it.
    static constexpr std::size_t stale_limit = 4096;
    // The damage of a frame goes to the compositor in bands of this many rows (at scale 1).
    static constexpr int damage_band_px = 8;

    // Public for the listeners of the Wayland objects in the source; nothing outside uses it.
    struct State;

  private:
    explicit FieldSurfaceWayland(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace skitter
