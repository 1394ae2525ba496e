// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QWindow;
struct xcb_connection_t;

namespace skitter {

// Whether the X server has a window fully covered by others. Qt's xcb backend never asks the
// server for this, so a covered window would go on painting frames that nobody sees. Off X,
// or under a compositing manager that never reports a window covered, it stays uncovered.
class CoverWatch : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    explicit CoverWatch(QObject* parent = nullptr);
    ~CoverWatch() override;

    CoverWatch(const CoverWatch&) = delete;
    CoverWatch& operator=(const CoverWatch&) = delete;

    // Watches `window` from now on; its native window must exist. Again for a new native window.
    void watch(const QWindow& window);
    [[nodiscard]] bool covered() const { return covered_; }

  signals:
    void changed();

  private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    bool covered_ = false;
    bool filtering_ = false;
};

} // namespace skitter
