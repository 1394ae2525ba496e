// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

namespace skitter {

// The key panel: a small black square that takes the focus and hands key events on.
class KeyPanelWidget : public QWidget {
    Q_OBJECT
  public:
    explicit KeyPanelWidget(QWidget* parent);

  signals:
    void keyDown(int16_t keyCode, int16_t shift);
    void keyUp(int16_t keyCode, int16_t shift);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The arrows pressed here and not yet released, by virtual-key code 37 to 40.
    std::array<bool, 4> arrow_held_{};
};

} // namespace skitter
