// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace skitter {

// A push button whose face is flat in its palette's button colour, whatever the style would
// shade it into: a raised bevel at rest, a sunken one and a shifted caption while pressed, and a
// dotted frame while it has the focus. The caption is the style's own.
class FlatFaceButton : public QPushButton {
    Q_OBJECT
  public:
    FlatFaceButton(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Whether the caption may come from text_pictures.
    [[nodiscard]] bool drawnAhead() const;
};

} // namespace skitter
