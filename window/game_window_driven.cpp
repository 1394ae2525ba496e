// SPDX-License-Identifier: MIT
// GameWindow driven: the driver's game on show, its keys and mouse, and the game handed over.
#include "window/game_window.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace skitter {

void GameWindow::driveBy(WindowDriver* driver) {
    driver_ = driver;
    if (driver_ == nullptr) return;
    // The driver hears the mouse move without a button held too.
    setMouseTracking(true);
    driven_changes_ = driver_->changes() - 1;
    running_handlers_ = true;
    showDriven();
    running_handlers_ = false;
    scheduleWakeUp();
}

bool GameWindow::pointerToDriver(QObject* watched, QEvent* event) {
    // The native window sees a real event first; a widget sees one sent to it alone.
    const auto* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (watched != static_cast<QObject*>(windowHandle()) &&
        (widget == nullptr || (widget != this && !isAncestorOf(widget))))
        return false;
    const auto place = [&](QPointF at) {
        const QPoint p = at.toPoint();
        return widget != nullptr && widget != this ? widget->mapTo(this, p) : p;
    };
    WindowDriver::Pointer pointer;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        pointer.kind = event->type() == QEvent::MouseMove ? WindowDriver::Pointer::Kind::move
                       : event->type() == QEvent::MouseButtonRelease
                           ? WindowDriver::Pointer::Kind::release
                           : WindowDriver::Pointer::Kind::press;
        if (pointer.kind != WindowDriver::Pointer::Kind::move && mouse->button() != Qt::LeftButton)
            return true;
        pointer.at = place(mouse->position());
        pointer.held = (mouse->buttons() & Qt::LeftButton) != 0;
        break;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        pointer.kind = WindowDriver::Pointer::Kind::wheel;
        pointer.at = place(wheel->position());
        pointer.wheel = wheel->angleDelta().y();
        break;
    }
    default:
        return false;
    }
    driver_->pointer(pointer, now_());
    running_handlers_ = true;
    showDriven();
    running_handlers_ = false;
    scheduleWakeUp();
    return true;
}

void GameWindow::driverHasNews() {
    if (driver_ == nullptr) return;
    catchUp(now_());
    scheduleWakeUp();
}

void GameWindow::playOn(const Frmskitter& game, const GameClock& times, Time at) {
    driver_ = nullptr;
    setMouseTracking(false);
    const Time now = now_();
    // Game time goes on from `at`: the window's clock is set back to have opened that long ago.
    opened_ = now - at;
    running_handlers_ = true;
    handle([&] {
        game_ = game;
        clock_.takeTimesOf(times, opened_);
    });
    running_handlers_ = false;
    clock_.follow(now);
    scheduleWakeUp();
}

void GameWindow::showDriven() {
    if (driver_->changes() != driven_changes_) {
        driven_changes_ = driver_->changes();
        // The window's game is a copy of the driver's, shown as it is: its own clock stands.
        handle([this] { game_ = driver_->game(); });
    }
    driver_->shown();
}

} // namespace skitter
