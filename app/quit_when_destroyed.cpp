// SPDX-License-Identifier: MIT
#include "app/quit_when_destroyed.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

namespace skitter {

namespace {

// Watches the X events for the destruction of the one window. Qt itself does not react to it
// and would run on with no window at all.
class DestroyWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit DestroyWatch(QWidget* window) : QObject(window), window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t" || window_.isNull()) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by a client rather than by the server.
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        const WId ours = window_->internalWinId();
        if (ours != 0 && destroyed->window == ours) QCoreApplication::quit();
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

} // namespace

void quitWhenDestroyed(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QCoreApplication::instance()->installNativeEventFilter(new DestroyWatch(window));
}

} // namespace skitter
