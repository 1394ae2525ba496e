// SPDX-License-Identifier: MIT
// GameWindow's frames: what a frame repaints, the field's puts and the paint itself.
#include "window/game_window.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <string>

namespace skitter {

namespace {

// Adds the time from its making to its end to a total: what a frame costs, for the probes.
class AddsItsTimeTo {
  public:
    explicit AddsItsTimeTo(std::chrono::nanoseconds& total) : total_(total) {}
    AddsItsTimeTo(const AddsItsTimeTo&) = delete;
    AddsItsTimeTo& operator=(const AddsItsTimeTo&) = delete;
    ~AddsItsTimeTo() { total_ += std::chrono::steady_clock::now() - started_; }

  private:
    std::chrono::nanoseconds& total_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

} // namespace

view::Snapshot GameWindow::snapshot() const {
    view::Snapshot s = view::snapshotOf(game_);
    // A driven window draws the driver's bar over the game.
    if (driver_ != nullptr) s.bar = driver_->bar();
    return s;
}

bool GameWindow::onFrame() {
    // Out of sight the changes wait for the window to be seen again.
    if (!on_screen_ || (!dirty_ && unpainted_.none())) return false;
    dirty_ = false;
    followFieldSurface();
    const view::Snapshot now = snapshot();
    // The kept field is made at the field's first change after the first frame, not before:
    // the opening screen's field stands still, and its image took 1.5 MB of the start
    // (measured). Until then Qt paints the field with the rest.
    const bool keep =
        puts_ && (field_.current(devicePixelRatioF()) ||
                  (frames_painted_ > 0 && view::changedAreas(shown_, now).has(view::Area::field)));
    const bool put = keep && putField(now);
    // What no buffer was free for goes with the next frame, changed or not.
    if (puts_ && puts_->behind()) dirty_ = true;
    // Only the areas whose look changed since the last paint; none when nothing did.
    const QRegion changed = pendingRegion(now);
    if (changed.isEmpty()) {
        // A frame of puts alone; a paint counts itself.
        if (put) ++frames_painted_;
        return put;
    }
    update(changed);
    return true;
}

void GameWindow::usePutsFor(const QWindow& window) {
    // The image lets go of the old memory before the memory goes.
    field_.setMemory({});
    puts_ = FieldPutsX::forWindow(window);
    field_through_qt_ = false;
    if (puts_) field_.setMemory(puts_->memory());
    // On Wayland, once the window has its surface.
    look_for_surface_ = !puts_;
    unpainted_ = view::Areas(view::Area::whole);
}

const FieldSurfaceWayland* GameWindow::fieldSurface() const {
    return dynamic_cast<const FieldSurfaceWayland*>(puts_.get());
}

void GameWindow::dropPuts() {
    field_.setMemory({});
    puts_.reset();
    field_through_qt_ = false;
    unpainted_ = view::Areas(view::Area::whole);
}

void GameWindow::followFieldSurface() {
    const QWindow* const window = windowHandle();
    if (window == nullptr) return;
    const QRect field =
        FieldImage::deviceRectOf(view::rectOf(view::Area::field), devicePixelRatioF());
    if (const FieldSurfaceWayland* const surface = fieldSurface()) {
        if (surface->fits(*window, field)) return;
        // A new surface or scale: the old subsurface goes, and Qt shows the field meanwhile.
        dropPuts();
        look_for_surface_ = true;
    }
    if (!look_for_surface_ || puts_) return;
    look_for_surface_ = false;
    std::string why;
    puts_ = FieldSurfaceWayland::forWindow(*window, field, why, surface_set_up_);
    if (!puts_ && !why.empty() && verbose_ && !said_why_) {
        said_why_ = true;
        std::fprintf(stderr, "skitterblaster: the field goes through Qt's backing store: %s\n",
                     why.c_str());
    }
}

bool GameWindow::putField(const view::Snapshot& now) {
    const AddsItsTimeTo timed{paint_time_};
    const qreal dpr = devicePixelRatioF();
    const std::vector<QRect>& places = field_.follow(frame_painter_, now, dpr);
    if (!puts_->holds(field_.image())) {
        // No shared memory to be had for the image: Qt paints the field from now on.
        dropPuts();
        return false;
    }
    if (places.empty() && !puts_->behind()) return false;
    const QRect field = view::rectOf(view::Area::field);
    if (field_.paintedWhole()) {
        // Rare (a new scale): Qt's backing store takes the whole field from the image.
        update(field);
        return true;
    }
    device_places_.clear();
    for (const QRect& place : places)
        device_places_.push_back(FieldImage::deviceRectOf(place, dpr));
    covered_.clear();
    for (const QWidget* child : controls()) {
        if (child->isVisible())
            covered_.push_back(FieldImage::deviceRectOf(child->geometry(), dpr));
    }
    // A window made smaller than the field: what lies beyond it is not to be shown (a
    // subsurface would reach out of the window).
    if (!rect().contains(field)) {
        for (const QRect& beyond : QRegion(field).subtracted(rect()))
            covered_.push_back(FieldImage::deviceRectOf(beyond, dpr));
    }
    if (puts_->put(field_.image(), field_.origin(), device_places_, covered_)) {
        field_through_qt_ = false;
        return true;
    }
    // The output cannot show the field under a control: Qt paints it from the image, all of it
    // first, for the screen to change over in one step.
    if (!field_through_qt_) {
        field_through_qt_ = true;
        update(field);
        return true;
    }
    QRegion region;
    for (const QRect& place : places)
        region += place;
    update(region);
    return true;
}

std::array<const QWidget*, 3> GameWindow::controls() const {
    return {cmdstart_, cmdnew_, pic1_};
}

QRegion GameWindow::pendingRegion(const view::Snapshot& now) const {
    // The puts take the field, once it is kept; Qt the rest.
    if (puts_ && field_.current(devicePixelRatioF())) {
        return view::regionOf(view::changedAreas(shown_, now) | unpainted_)
            .subtracted(view::rectOf(view::Area::field));
    }
    // An area left unpainted shows neither the last frame nor this one: all of it is painted.
    if (unpainted_.any()) return view::regionOf(view::changedAreas(shown_, now) | unpainted_);
    return view::changedRegion(shown_, now);
}

void GameWindow::paintEvent(QPaintEvent* event) {
    const AddsItsTimeTo timed{paint_time_};
    ++frames_painted_;
    if (!icon_set_) QTimer::singleShot(0, this, &GameWindow::setIconOnce);
    const view::Snapshot now = snapshot();
    const qreal dpr = devicePixelRatioF();
    const QRegion& region = event->region();
    {
        QPainter painter(this);
        // A picture of the window (grab, render) is painted afresh, every pixel of it, and
        // shows nothing on screen.
        // Only a window that is on screen may be asked for its store's device: on Wayland the
        // device is a buffer of the native window, which a closed window no longer has.
        const QPaintDevice* const target = painter.paintEngine()->paintDevice();
        const QWindow* const native = windowHandle();
        if (native == nullptr || native->handle() == nullptr || !native->isExposed() ||
            backingStore() == nullptr || target != backingStore()->paintDevice()) {
            frame_painter_.paint(painter, region, now, dpr);
            return;
        }
        if (!puts_ || !field_.current(dpr)) {
            frame_painter_.paint(painter, region, now, dpr);
        } else {
            paintWithField(painter, region, now, dpr);
        }
    }

    // The areas this paint covered now show the game as it is. A change in an area it left
    // out (one that came after the frame asked for its areas) is painted next. Qt leaves out
    // what an opaque child covers, and there is nothing to paint where a window made smaller
    // does not reach: both count as covered.
    QRegion covered = region + QRegion(view::rectOf(view::Area::whole)).subtracted(rect());
    for (const QWidget* child : controls()) {
        if (child->isVisible()) covered += child->geometry();
    }
    // The field painted whole goes to the screen with this paint's flush.
    if (puts_ && covered.contains(view::rectOf(view::Area::field))) puts_->paintedByQt();
    view::Areas missed;
    for (const QRect& r : pendingRegion(now).subtracted(covered))
        missed |= view::areaOf(r);
    unpainted_ = missed;
    shown_ = now;
    if (unpainted_.any()) update(view::regionOf(unpainted_));
}

void GameWindow::paintWithField(QPainter& painter, const QRegion& region, const view::Snapshot& now,
                                qreal dpr) {
    const QRect field = view::rectOf(view::Area::field);
    if (!field_.current(dpr)) {
        // A new scale (or the first paint): the field afresh, all of it shown through Qt.
        field_.follow(frame_painter_, now, dpr);
        if (!region.contains(field)) update(field);
    }
    // The field as the screen shows it, whatever changed since: the next frame's puts bring
    // the screen and the image up to the game together.
    const QRegion outside = region.subtracted(field);
    if (!outside.isEmpty()) {
        painter.setClipRegion(outside);
        frame_painter_.paint(painter, outside, now, dpr);
    }
    const QRegion inside = region & field;
    if (!inside.isEmpty()) {
        painter.setClipRegion(inside);
        painter.drawImage(QPointF(field_.origin()) / dpr, field_.image());
    }
}

} // namespace skitter
