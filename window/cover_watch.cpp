// SPDX-License-Identifier: MIT
#include "window/cover_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace skitter {

CoverWatch::CoverWatch(QObject* parent) : QObject(parent) {}

CoverWatch::~CoverWatch() {
    if (filtering_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CoverWatch::watch(const QWindow& window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    const auto id = static_cast<std::uint32_t>(window.winId());
    // Qt says the id changed at times when it did not; the one watched stays watched.
    if (id == window_ && x11->connection() == connection_) return;
    connection_ = x11->connection();
    window_ = id;
    if (covered_) {
        covered_ = false;
        emit changed();
    }
    // Setting an event mask replaces this client's whole mask: add to the one Qt chose.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), nullptr);
    if (attributes == nullptr) return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    if (!filtering_) QCoreApplication::instance()->installNativeEventFilter(this);
    filtering_ = true;
}

bool CoverWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                   qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
    if (visibility->window != window_) return false;
    const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
    if (covered != covered_) {
        covered_ = covered;
        emit changed();
    }
    // Qt has no use for the event; let it pass all the same.
    return false;
}

} // namespace skitter
